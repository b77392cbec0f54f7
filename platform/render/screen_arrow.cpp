#include "platform/render/screen_arrow.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/data/registry.h"
#include "platform/engine/engine.h"
#include "platform/render/scene_view.h"
#include "platform/services/follow_camera.h"
#include "platform/ui/screen.h"
#include "platform/ui/widgets.h"

namespace sf {

SF_REGISTER_TYPE(OffScreenArrow);

void OffScreenArrow::describe(TypeBuilder<OffScreenArrow>& t) {
  t.fields(SF_MEMBERS(target, arrow, aimHeight, edgeInset, onScreenInset)).state(SF_MEMBERS(showing));
}

void OffScreenArrow::onLateFrame() { update(); }

bool OffScreenArrow::targetOnScreen(Vec2& at) const { return shownAt(target.get(), at); }

bool OffScreenArrow::inSight(const SceneObject& place) const {
  Vec2 at;
  return shownAt(&place, at) && sightArea().contains(at);
}

Rect OffScreenArrow::sightArea() const {
  const ScreenLayout layout = screenLayout(engine());
  const float by = onScreenInset * layout.scale;
  return EdgeInsets{by, by, by, by}.inside(layout.inner);
}

bool OffScreenArrow::shownAt(const SceneObject* t, Vec2& at) const {
  if (!t || !t->activeInHierarchy()) return false;
  // This frame's view: the brain takes its pose at most once a frame, whoever asks first.
  if (CameraBrain* brain = CameraBrain::live(engine())) brain->update();
  const CameraView view = SceneView().camera(engine());
  if (!view.fromScene) return false;
  const Screen screen = currentScreen(engine());
  const Vec2 size = screen.size();
  const Vec4 clip = view.viewProjection(size.x / std::max(size.y, 1e-3f)) * Vec4(t->position() + kUp * aimHeight, 1.f);
  Vec2 ndc(clip.x, clip.y);
  if (clip.w > 1e-5f) {
    ndc /= clip.w;
  } else {
    // Behind the camera: dividing by the depth would turn the way round; far off any edge.
    const float len = glm::length(ndc);
    ndc = len > 1e-6f ? ndc / len * 1e3f : Vec2(0.f, -1e3f);
  }
  at = screen.min + (ndc * 0.5f + 0.5f) * size;
  return true;
}

namespace {

// The rectangles of the widgets held to the screen's edges (the HUD), which the arrow keeps off.
std::vector<Rect> edgeWidgets(const Engine& engine) {
  std::vector<Rect> out;
  engine.forEachOfType<ScreenAnchor>([&](const ScreenAnchor& a) {
    if (!a.isActiveAndEnabled() || a.stretch || a.fit) return;
    if (const RectTransform* rt = a.object().get<RectTransform>()) out.push_back(rt->screenRect());
  });
  return out;
}

}  // namespace

void OffScreenArrow::update() {
  SceneObject* shown = arrow;
  Vec2 at;
  const bool known = targetOnScreen(at);
  // The inner area: what the banner, the phone's edges and the tutorial's line leave.
  const ScreenLayout layout = screenLayout(engine());
  const float k = layout.scale;
  const Rect area = layout.inner;
  auto inset = [&](float by) { return EdgeInsets{by * k, by * k, by * k, by * k}.inside(area); };
  showing = known && !sightArea().contains(at);
  if (shown && shown->activeSelf() != showing) shown->setActive(showing);
  if (!showing || !shown) return;
  setScreenScale(*shown, k);  // the anchored widgets' size
  // Along the line from the middle towards the place, to where it meets the arrow's frame,
  // then inwards along it until clear of the HUD.
  const Rect frame = inset(edgeInset);
  const Vec2 mid = frame.centre(), half = frame.size() * 0.5f;
  Vec2 d = at - mid;
  if (glm::length(d) < 1e-6f) d = Vec2(0.f, -1.f);
  const float reach = std::min(std::fabs(d.x) > 1e-6f ? half.x / std::fabs(d.x) : 1e9f,
                               std::fabs(d.y) > 1e-6f ? half.y / std::fabs(d.y) : 1e9f);
  const Vec2 along = glm::normalize(d);
  Vec2 p = mid + d * reach;
  const RectTransform* rt = shown->get<RectTransform>();
  const Vec2 size = rt ? rt->size * k : Vec2(0.f);
  const std::vector<Rect> hud = edgeWidgets(engine());
  const float step = 8.f * k;
  const float room = glm::length(p - mid);
  for (float gone = 0.f; gone < room; gone += step) {
    const Rect mine{p - size * 0.5f, p + size * 0.5f};
    if (std::none_of(hud.begin(), hud.end(), [&](const Rect& r) { return r.overlaps(mine); })) break;
    p -= along * step;
  }
  shown->setPosition(Vec3(p, shown->position().z));
  shown->setRotation(angleAxis(portable::atan2(d.y, d.x), Vec3(0.f, 0.f, 1.f)));
}

}  // namespace sf
