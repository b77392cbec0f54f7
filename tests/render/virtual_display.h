#pragma once
// A virtual X display of the process's own (Xvfb, which picks a free display number), for the
// window tests and the drawing benchmark. Software OpenGL is asked for before it starts.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace sf {

class VirtualX {
 public:
  VirtualX() = default;
  VirtualX(const VirtualX&) = delete;
  VirtualX& operator=(const VirtualX&) = delete;
  ~VirtualX() { stop(); }

  // Starts the server and points DISPLAY at it; "" or why it could not.
  std::string start(const std::string& screen = "1280x800x24") {
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    if (!onPath("Xvfb")) return "Xvfb is not installed (apt-get install xvfb xauth): a virtual display is needed";
    int fds[2];
    if (pipe(fds) != 0) return "no pipe for Xvfb";
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      const std::string fd = std::to_string(fds[1]);
      // -noreset: the server must not restart between two windows of one process.
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-noreset", "-screen", "0", screen.c_str(), "-nolisten", "tcp",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) return "Xvfb did not start";
    setenv("DISPLAY", (":" + number).c_str(), 1);
    return {};
  }
  void stop() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
  }

 private:
  static bool onPath(const std::string& exe) {
    const char* path = std::getenv("PATH");
    std::string rest = path ? path : "/usr/bin:/bin";
    for (size_t at = 0; at <= rest.size();) {
      const size_t end = std::min(rest.find(':', at), rest.size());
      if (access((rest.substr(at, end - at) + "/" + exe).c_str(), X_OK) == 0) return true;
      at = end + 1;
    }
    return false;
  }
  pid_t pid_ = -1;
};

}  // namespace sf
