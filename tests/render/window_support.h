#pragma once
// What the window tests share: one Xvfb for the whole test program, the window's pixels, and
// mouse events fed through SDL as a person would make them.
#include <SDL.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/engine/math.h"

namespace sf::test {

// One Xvfb for the whole test program; it picks a free display number itself.
class VirtualDisplay : public ::testing::Environment {
 public:
  static inline std::string error;

  void SetUp() override {
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    if (!onPath("Xvfb")) {
      error = "Xvfb is not installed (apt-get install xvfb xauth): the window tests need a virtual display";
      return;
    }
    int fds[2];
    if (pipe(fds) != 0) {
      error = "no pipe for Xvfb";
      return;
    }
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      const std::string fd = std::to_string(fds[1]);
      // -noreset: the server must not restart between two windows of one test.
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-noreset", "-screen", "0", "1280x800x24", "-nolisten", "tcp",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) {
      error = "Xvfb did not start";
      return;
    }
    setenv("DISPLAY", (":" + number).c_str(), 1);
  }
  void TearDown() override {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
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

struct Pixels {
  std::vector<unsigned char> rgba;
  int width = 0, height = 0;
  Vec3 at(int x, int y) const {
    const unsigned char* p = &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
    return Vec3(p[0], p[1], p[2]) / 255.f;
  }
};

inline void pushEvent(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }

inline void sdlMouseMove(Vec2 at) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.x = int(at.x);
  e.motion.y = int(at.y);
  pushEvent(e);
}

inline void sdlMouseButton(Vec2 at, bool down) {
  SDL_Event e{};
  e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  e.button.button = SDL_BUTTON_LEFT;
  e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.button.clicks = 1;
  e.button.x = int(at.x);
  e.button.y = int(at.y);
  pushEvent(e);
}

}  // namespace sf::test
