#pragma once
// Runs the game's executable as a person would, for tests of its command line.
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace sf::test {

struct RunResult {
  int code;         // the exit code; -1 when it did not exit (a crash)
  std::string out;  // standard output and error
};

// Runs `exe args` (after `prefix`, e.g. "TZ=UTC "); standard error is folded into the output.
inline RunResult runGame(const std::string& exe, const std::string& args, const std::string& prefix = "") {
  const std::string cmd = prefix + exe + " " + args + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  std::string out;
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  const int status = pclose(p);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

// A whole file's bytes ("" when it cannot be read), and a file written with exactly `text`.
inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
inline void writeFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

}  // namespace sf::test
