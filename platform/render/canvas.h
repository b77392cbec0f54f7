#pragma once
// The widgets' reference canvas (1080 x 1920, origin bottom left, y up) fitted whole into the
// window, centred, at one uniform scale, so every widget stays on screen in any window shape.
#include <algorithm>

#include "platform/engine/math.h"

namespace sf {

struct Canvas {
  static constexpr float kWidth = 1080.f;
  static constexpr float kHeight = 1920.f;

  float windowWidth = kWidth, windowHeight = kHeight;  // window points, y down
  // What the phone keeps for itself at each edge (a notch, the home bar), in window points.
  float safeLeft = 0.f, safeRight = 0.f, safeTop = 0.f, safeBottom = 0.f;

  float scale() const { return std::max(std::min(windowWidth / kWidth, windowHeight / kHeight), 1e-6f); }
  Vec2 origin() const {  // bottom left corner of the canvas, in window points from the top left
    const float s = scale();
    return {(windowWidth - kWidth * s) * 0.5f, windowHeight - (windowHeight - kHeight * s) * 0.5f};
  }
  Vec2 toWidget(Vec2 window) const {
    const Vec2 o = origin();
    const float s = scale();
    return {(window.x - o.x) / s, (o.y - window.y) / s};
  }
  Vec2 toWindow(Vec2 widget) const {
    const Vec2 o = origin();
    const float s = scale();
    return {o.x + widget.x * s, o.y - widget.y * s};
  }
};

}  // namespace sf
