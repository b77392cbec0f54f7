#pragma once
// Runs the game's executable as a person would, for tests of its command line.
#include <sys/wait.h>

#include <cstdio>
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

}  // namespace sf::test
