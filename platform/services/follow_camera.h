#pragma once
#include "platform/engine/object.h"

namespace sf {

class Engine;

// A virtual camera: after the frame's movement it places its object at `offset` behind the
// follow target (in the target's heading) and turns it towards the look-at target. Of the
// active cameras the one with the highest priority gives the view.
class FollowCamera : public Component {
  SF_COMPONENT(FollowCamera)
 public:
  static void describe(TypeBuilder<Self>& t);

  Handle<SceneObject> follow;
  Handle<SceneObject> lookAt;  // null: the follow target
  int priority = 10;            // the highest of the active cameras gives the view
  Vec3 offset{0.f, 4.f, -6.f};  // metres: x right, y up, z forward of the target's heading
  float damping = 0.f;          // seconds to close most of the gap; 0 snaps
  bool worldOffset = false;     // offset along the world's axes: a fixed-angle view

  void setTargets(SceneObject* target) { follow = lookAt = target; }
  void onLateFrame() override;
  void onActivated() override;

  // The active camera that gives the view, or null.
  static FollowCamera* live(const Engine& engine);

 private:
  void place(float dt);
};

}  // namespace sf
