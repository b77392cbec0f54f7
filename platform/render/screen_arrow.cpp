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
  return shownAt(&place, at) && viewSight_.contains(at);
}

namespace {

// The inner area (what the banner, the phone's edges and the tutorial's line leave) less
// `units` all round, at the screen's scale.
Rect innerLess(const ScreenLayout& layout, float units) {
  const float by = units * layout.scale;
  return EdgeInsets{by, by, by, by}.inside(layout.inner);
}

}  // namespace


void OffScreenArrow::takeView() {
  // This frame's view: the brain takes its pose at most once a frame, whoever asks first.
  if (CameraBrain* brain = CameraBrain::live(engine())) brain->update();
  const CameraView view = SceneView().camera(engine());
  viewScreen_ = currentScreen(engine());
  const Vec2 size = viewScreen_.size();
  viewProjection_ = view.viewProjection(size.x / std::max(size.y, 1e-3f));
  viewKnown_ = view.fromScene;
  viewSight_ = innerLess(screenLayout(engine()), onScreenInset);
}

bool OffScreenArrow::shownAt(const SceneObject* t, Vec2& at) const {
  if (!viewKnown_ || !t || !t->activeInHierarchy()) return false;
  const Vec4 clip = viewProjection_ * Vec4(t->position() + kUp * aimHeight, 1.f);
  Vec2 ndc(clip.x, clip.y);
  if (clip.w > 1e-5f) {
    ndc /= clip.w;
  } else {
    // Behind the camera: dividing by the depth would turn the way round; far off any edge.
    const float len = glm::length(ndc);
    ndc = len > 1e-6f ? ndc / len * 1e3f : Vec2(0.f, -1e3f);
  }
  at = viewScreen_.min + (ndc * 0.5f + 0.5f) * viewScreen_.size();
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
  takeView();
  SceneObject* shown = arrow;
  Vec2 at;
  const bool known = targetOnScreen(at);
  const ScreenLayout layout = screenLayout(engine());
  const float k = layout.scale;
  showing = known && !viewSight_.contains(at);
  if (shown && shown->activeSelf() != showing) shown->setActive(showing);
  if (!showing || !shown) return;
  setScreenScale(*shown, k);  // the anchored widgets' size
  // Along the line from the middle towards the place, to where it meets the arrow's frame,
  // then inwards along it until clear of the HUD.
  const Rect frame = innerLess(layout, edgeInset);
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
  // Each time it stands on a HUD widget, as far back along the line as clears that widget.
  float gone = 0.f;
  const float room = glm::length(p - mid);
  for (int tries = 0; tries < 8; ++tries) {
    const Rect mine{p - size * 0.5f, p + size * 0.5f};
    const auto on = std::find_if(hud.begin(), hud.end(), [&](const Rect& r) { return r.overlaps(mine); });
    if (on == hud.end()) break;
    float back = 1e9f;
    for (int axis = 0; axis < 2; ++axis) {
      const float a = along[axis];
      if (std::fabs(a) < 1e-6f) continue;
      back = std::min(back, a > 0 ? (mine.max[axis] - on->min[axis]) / a : (on->max[axis] - mine.min[axis]) / -a);
    }
    back += 0.5f;  // and a little more, so the edges do not touch
    if (gone + back > room) break;  // no room on this line: it stays at the edge
    gone += back;
    p -= along * back;
  }
  shown->setPosition(Vec3(p, shown->position().z));
  shown->setRotation(angleAxis(portable::atan2(d.y, d.x), Vec3(0.f, 0.f, 1.f)));
}

}  // namespace sf
