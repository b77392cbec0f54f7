/*
 * Turns the command line into options and plays one run, whose result becomes the exit code; in a
 * page, the browser's frame callbacks carry the run on instead.
 */
#include <cstdio>
#include <exception>
#include <memory>

#include "app/options.h"
#include "app/runner.h"

#ifdef __EMSCRIPTEN__
#include "platform/engine/log.h"
#include "platform/render/page.h"

// In a page the browser drives the frames; under node (the headless game) the run loops as on
// the desktop.
int main(int argc, char** argv) {
  sf::RunOptions options;
  // A value here is an exit code that ends the program before any run is created; none means carry
  // on.
  if (auto code = sf::parseOptions(argc, argv, options)) return *code;
  if (sf::inPage()) sf::Log::setFileLimit(sf::kPageLogLimit);
  try {
    auto run = std::make_shared<sf::GameRun>(options);
    if (auto code = run->start()) return *code;
    if (!run->windowed()) {
      while (run->frame()) {
      }
      return run->finish();
    }
    sf::exposeState(run->engine());
    // Both callbacks hold their own share of the run, so it does not depend on this function's
    // local pointer.
    sf::runEachFrame([run] { return run->frame(); }, [run] { sf::pageEnded(run->finish()); });
    return 0;
  } catch (const std::exception& e) {
    sf::pageFailed(e.what());
    return 1;
  }
}
#else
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
#endif
