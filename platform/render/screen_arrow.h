#pragma once
// An arrow at the edge of the screen that points the way to a place in the world while the
// place is out of sight: held just inside the screen's inner area (platform/ui/screen.h: what
// the banner, the phone's edges and the tutorial's line leave), on the line from its middle
// towards where the place would show, moved inwards off the HUD, and turned to point along
// the line (the arrow's picture points to the right). Hidden while the place shows, and while
// there is no place to point to.
#include "platform/engine/object.h"
#include "platform/ui/screen.h"

namespace sf {

class OffScreenArrow : public Component {
  SF_COMPONENT(OffScreenArrow)
 public:
  static void describe(TypeBuilder<Self>& t);

  Handle<SceneObject> target;  // where to point; none: hidden
  Handle<SceneObject> arrow;   // the widget that is shown, moved and turned
  float aimHeight = 1.f;       // metres above the target's origin that it points to
  float edgeInset = 80.f;      // units from the inner area's edge to the arrow's middle (grows with the screen)
  // Units inside the inner area's edge within which the place counts as out of sight: a place
  // right at the edge is pointed to as well.
  float onScreenInset = 60.f;

  bool showing = false;  // run-time: the arrow points to the target now

  void onLateFrame() override;
  // Works out where the arrow goes now (the late frame calls it).
  void update();
  // Where the target shows in the view the arrow last took (its late frame's), in widget
  // units, off the screen when out of sight; false when there is no camera or no target.
  bool targetOnScreen(Vec2& at) const;
  // Whether a place shows well inside the screen in that view, where the arrow would not point.
  bool inSight(const SceneObject& place) const;

 private:
  void takeView();
  bool shownAt(const SceneObject* place, Vec2& at) const;
  bool viewKnown_ = false;
  Mat4 viewProjection_{1.f};
  Screen viewScreen_;
  Rect viewSight_;  // widget units: where a place counts as in sight
};

}  // namespace sf
