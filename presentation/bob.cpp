#include "presentation/bob.h"

#include <algorithm>
#include <cmath>

#include "platform/data/registry.h"
#include "platform/engine/engine.h"

namespace sf {

SF_REGISTER_TYPE(Bob);

void Bob::describe(TypeBuilder<Bob>& t) { t.fields(SF_MEMBERS(height, period, spin, pulse, phase)); }

void Bob::onActivated() {
  // Where the designer (or the tutorial, moving the marker) put it is the middle of the float.
  placed_ = object().localPosition();
  scale_ = object().localScale();
  t_ = 0;
}

void Bob::onFrame() {
  SceneObject& o = object();
  t_ += engine().deltaTime();
  if (period > 0) {
    const float k = portable::sin(6.2831853f * (t_ / period + phase));
    o.setLocalPosition(placed_ + Vec3(0.f, height * k, 0.f));
    o.setLocalScale(scale_ * (1.f + std::clamp(pulse, 0.f, 1.f) * 0.5f * (k + 1.f)));
  }
  const Vec3 e = o.euler();
  o.setEuler({e.x, std::fmod(e.y + spin * engine().deltaTime(), 360.f), e.z});
}

}  // namespace sf
