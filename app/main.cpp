/*
 * Parses the options, runs the game and turns an escaping exception into a message and exit code
 * 1.
 */
#include <cstdio>
#include <exception>

#include "app/options.h"
#include "app/runner.h"

int main(int argc, char** argv) {
  sf::RunOptions options;
  if (auto code = sf::parseOptions(argc, argv, options)) return *code;
  try {
    return sf::runGame(options);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "shopfloor: stopped: %s\n", e.what());
    return 1;
  }
}
