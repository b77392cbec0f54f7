#pragma once
// What the window tests share: one Xvfb for the whole test program, the window's pixels, and
// mouse events fed through SDL as a person would make them.
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/math.h"
#include "tests/render/virtual_display.h"

namespace sf::test {

// One Xvfb for the whole test program (tests/render/virtual_display.h).
class VirtualDisplay : public ::testing::Environment {
 public:
  static inline std::string error;
  void SetUp() override { error = x_.start(); }
  void TearDown() override { x_.stop(); }

 private:
  VirtualX x_;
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
