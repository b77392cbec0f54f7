#pragma once
// A highlight that draws the eye: it floats up and down over where it was placed, turns about
// the vertical and swells a little, so a tutorial arrow over a crate reads as "here".
#include "platform/engine/object.h"

namespace sf {

class Bob : public Component {
  SF_COMPONENT(Bob)
 public:
  static void describe(TypeBuilder<Self>& t);

  float height = 0.25f;  // metres above and below the placed position
  float period = 1.2f;   // seconds for one rise and fall; 0 or less holds still
  float spin = 90.f;     // degrees a second about the vertical
  float pulse = 0.1f;    // 0..1: how much larger than placed it grows at the top
  float phase = 0.f;     // 0..1 of a period, so markers side by side do not move as one

  void onActivated() override;
  void onFrame() override;

 private:
  Vec3 placed_{0.f};
  Vec3 scale_{1.f};
  float t_ = 0;
};

}  // namespace sf
