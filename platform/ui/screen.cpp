#include "platform/ui/screen.h"

#include <algorithm>
#include <cmath>

#include "platform/data/registry.h"
#include "platform/engine/engine.h"
#include "platform/ui/widgets.h"

namespace sf {

SF_REGISTER_TYPE(ScreenAnchor);

void ScreenAnchor::describe(TypeBuilder<ScreenAnchor>& t) {
  t.fields(SF_MEMBERS(anchor, offset, scaleWithScreen, stretch, reserve, fit, fitMargin));
}

EdgeInsets EdgeInsets::atLeast(const EdgeInsets& o) const {
  return {std::max(left, o.left), std::max(right, o.right), std::max(bottom, o.bottom), std::max(top, o.top)};
}

Rect EdgeInsets::inside(const Rect& r) const {
  Rect in{r.min + Vec2(std::max(left, 0.f), std::max(bottom, 0.f)),
          r.max - Vec2(std::max(right, 0.f), std::max(top, 0.f))};
  // Covers wider than the screen leave a line in the middle, never a rectangle turned inside out.
  if (in.min.x > in.max.x) in.min.x = in.max.x = (in.min.x + in.max.x) * 0.5f;
  if (in.min.y > in.max.y) in.min.y = in.max.y = (in.min.y + in.max.y) * 0.5f;
  return in;
}

Screen Screen::ofWindow(float width, float height, EdgeInsets safePoints) {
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
  s.safeArea = {safePoints.left / fit, safePoints.right / fit, safePoints.bottom / fit, safePoints.top / fit};
  return s;
}

void setScreenScale(SceneObject& widget, float k) {
  // The parents' scale is the widget's too: this sets what is left.
  const SceneObject* parent = widget.parent();
  const Vec3 above = parent ? parent->lossyScale() : Vec3(1.f);
  const Vec3 own(k / std::max(std::fabs(above.x), 1e-6f), k / std::max(std::fabs(above.y), 1e-6f), 1.f);
  if (widget.localScale() != own) widget.setLocalScale(own);
}

Screen currentScreen(const Engine& engine) {
  const Screen* s = engine.service<Screen>();
  return s ? *s : Screen{};
}

namespace {

float scaleOf(const ScreenAnchor& a, const ScreenLayout& layout) { return a.scaleWithScreen ? layout.scale : 1.f; }

// The scale of a widget held to `area` that does not fit it: none is larger than the area (the
// phone's edges may leave less than the reference canvas).
float shrunkTo(const RectTransform* rt, const Rect& area, float k) {
  if (!rt || !(rt->size.x > 0.f) || !(rt->size.y > 0.f)) return k;
  return k * std::clamp(std::min(area.size().x / (rt->size.x * k), area.size().y / (rt->size.y * k)), 1e-3f, 1.f);
}

// Where an anchored widget's rectangle lies when held to `area` at scale k.
Rect placed(const ScreenAnchor& a, const RectTransform& rt, const Rect& area, float k) {
  const Vec2 at = area.min + a.anchor * area.size() + a.offset * k;
  const Vec2 size = rt.size * k;
  return {at - rt.pivot * size, at + (Vec2(1.f) - rt.pivot) * size};
}

}  // namespace

EdgeInsets ScreenAnchor::reserved(const ScreenLayout& layout) const {
  EdgeInsets band;
  if (!reserve || stretch || !isActiveAndEnabled()) return band;
  const RectTransform* rt = object().get<RectTransform>();
  if (!rt) return band;
  const Rect& free = layout.free;
  const Rect r = placed(*this, *rt, free, shrunkTo(rt, free, scaleOf(*this, layout)));
  // The edge the anchor is nearest to.
  const float toEdge[4] = {anchor.x, 1.f - anchor.x, anchor.y, 1.f - anchor.y};
  switch (std::min_element(toEdge, toEdge + 4) - toEdge) {
    case 0: band.left = r.max.x - free.min.x; break;
    case 1: band.right = free.max.x - r.min.x; break;
    case 2: band.bottom = r.max.y - free.min.y; break;
    default: band.top = free.max.y - r.min.y; break;
  }
  return band;
}

namespace {

ScreenLayout layoutOf(const Engine& engine, const Screen& screen) {
  ScreenLayout l;
  l.whole = screen.whole();
  l.scale = screen.anchoredScale;
  EdgeInsets covered = screen.safeArea;
  if (const ScreenCovers* covers = engine.service<ScreenCovers>()) covered = covered.atLeast(covers->covered(screen));
  l.free = covered.inside(l.whole);
  EdgeInsets bands;
  engine.forEachOfType<ScreenAnchor>([&](const ScreenAnchor& a) { bands = bands.atLeast(a.reserved(l)); });
  l.inner = bands.inside(l.free);
  return l;
}

}  // namespace

ScreenLayout screenLayout(const Engine& engine) {
  const Screen screen = currentScreen(engine);
  ScreenLayoutCache* cache = engine.service<ScreenLayoutCache>();
  if (!cache) return layoutOf(engine, screen);
  const uint64_t frame = engine.time().frame;
  if (!cache->valid || cache->frame != frame || !(cache->screen == screen)) {
    cache->layout = layoutOf(engine, screen);
    cache->frame = frame;
    cache->screen = screen;
    cache->valid = true;
  }
  return cache->layout;
}

void ScreenAnchor::apply() { apply(screenLayout(engine())); }

namespace {

// Where a fitted widget goes in `area`: shrunk (never grown) to the area less its margin, then,
// where it would cover a widget held to the top of the screen (the HUD's buttons and wallet),
// moved down below it, and shrunk again when the area leaves too little room there.
void fitInto(const ScreenAnchor& a, const RectTransform& rt, const ScreenLayout& layout, float& k, Vec2& at) {
  const Rect& area = layout.inner;
  const float margin = a.fitMargin * k;
  const Vec2 room = glm::max(area.size() - Vec2(2.f * margin), Vec2(0.f));
  k *= std::clamp(std::min(room.x / (rt.size.x * k), room.y / (rt.size.y * k)), 0.f, 1.f);
  k = std::max(k, 1e-3f);
  at = area.min + a.anchor * area.size() + a.offset * k;
  Rect mine = placed(a, rt, area, k);
  float top = area.max.y - margin;
  a.engine().forEachOfType<ScreenAnchor>([&](const ScreenAnchor& other) {
    if (&other == &a || !other.isActiveAndEnabled() || other.fit || other.stretch || other.reserve ||
        other.anchor.y < 0.5f)
      return;
    const RectTransform* ort = other.object().get<RectTransform>();
    if (!ort) return;
    const Rect r = placed(other, *ort, layout.free, shrunkTo(ort, layout.free, scaleOf(other, layout)));
    if (r.min.x < mine.max.x && mine.min.x < r.max.x) top = std::min(top, r.min.y - margin);
  });
  if (mine.max.y <= top) return;
  const float bottom = area.min.y + margin;
  const float height = mine.size().y;
  if (top - bottom < height) {
    const float shrink = std::max(top - bottom, 0.f) / height;
    k = std::max(k * shrink, 1e-3f);
    at = area.min + a.anchor * area.size() + a.offset * k;
    mine = placed(a, rt, area, k);
  }
  at.y -= mine.max.y - top;
}

}  // namespace

void ScreenAnchor::apply(const ScreenLayout& layout) {
  SceneObject& o = object();
  RectTransform* rt = o.get<RectTransform>();
  const Rect& area = stretch ? layout.whole : fit ? layout.inner : layout.free;
  float k = scaleOf(*this, layout);
  Vec2 at;
  if (fit && rt && rt->size.x > 0.f && rt->size.y > 0.f) {
    fitInto(*this, *rt, layout, k, at);
  } else {
    if (!stretch) k = shrunkTo(rt, area, k);
    at = area.min + anchor * area.size() + offset * k;
  }
  setScreenScale(o, k);
  if (stretch && rt) {
    rt->size = area.size() / k;
    o.setPosition(Vec3(area.min + rt->pivot * area.size(), o.position().z));
    return;
  }
  o.setPosition(Vec3(at, o.position().z));
}

void ScreenAnchor::layout(const Engine& engine) {
  if (ScreenLayoutCache* cache = engine.service<ScreenLayoutCache>()) cache->valid = false;
  const ScreenLayout l = screenLayout(engine);
  engine.forEachOfType<ScreenAnchor>([&](ScreenAnchor& a) {
    if (a.isActiveAndEnabled()) a.apply(l);
  });
}

}  // namespace sf
