#include "platform/ui/screen.h"

#include <algorithm>
#include <cmath>

#include "platform/data/registry.h"
#include "platform/engine/engine.h"
#include "platform/ui/widgets.h"

namespace sf {

SF_REGISTER_TYPE(ScreenAnchor);

void ScreenAnchor::describe(TypeBuilder<ScreenAnchor>& t) {
  t.fields(SF_MEMBERS(anchor, offset, scaleWithScreen, stretch));
}

Screen Screen::ofWindow(float width, float height) {
  Screen s;
  width = std::max(width, 1.f);
  height = std::max(height, 1.f);
  const float fit = std::min(width / kReferenceWidth, height / kReferenceHeight);
  const Vec2 half(width / fit * 0.5f, height / fit * 0.5f);
  const Vec2 centre(kReferenceWidth * 0.5f, kReferenceHeight * 0.5f);
  s.min = centre - half;
  s.max = centre + half;
  // The reference canvas shrinks to fit a screen wider than itself; anchored widgets keep the
  // size they would have if both sides counted alike (the geometric mean), at most twice the
  // fitted size. On a narrower screen the width binds them as it binds the reference.
  const float even = std::sqrt(width / kReferenceWidth * (height / kReferenceHeight));
  s.anchoredScale = width * kReferenceHeight > height * kReferenceWidth ? std::clamp(even / fit, 1.f, 2.f) : 1.f;
  return s;
}

Screen currentScreen(const Engine& engine) {
  const Screen* s = engine.service<Screen>();
  return s ? *s : Screen{};
}

void ScreenAnchor::apply() {
  const Screen screen = currentScreen(engine());
  SceneObject& o = object();
  const float k = scaleWithScreen ? screen.anchoredScale : 1.f;
  // The parents' scale is the widget's too: the anchor sets what is left.
  const SceneObject* parent = o.parent();
  const Vec3 above = parent ? parent->lossyScale() : Vec3(1.f);
  const Vec3 own(k / std::max(std::fabs(above.x), 1e-6f), k / std::max(std::fabs(above.y), 1e-6f), 1.f);
  if (o.localScale() != own) o.setLocalScale(own);
  if (stretch) {
    if (RectTransform* rt = o.get<RectTransform>()) {
      rt->size = screen.size() / k;
      o.setPosition(Vec3(screen.min + rt->pivot * screen.size(), o.position().z));
      return;
    }
  }
  const Vec2 at = screen.min + anchor * screen.size() + offset * k;
  o.setPosition(Vec3(at, o.position().z));
}

void ScreenAnchor::layout(const Engine& engine) {
  for (SceneObject* o : engine.allObjects()) {
    if (o->destroyed() || !o->activeInHierarchy()) continue;
    for (ScreenAnchor* a : o->getAll<ScreenAnchor>())
      if (a->enabled()) a->apply();
  }
}

}  // namespace sf
