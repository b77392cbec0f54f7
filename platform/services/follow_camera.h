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
  Vec3 lookOffset{0.f};         // looks this far from the look-at target (the world's axes): ahead of it
  // Share of the picture's half-height, -0.9..0.9, by which the look-at target shows below the
  // middle (a shift of the lens, so the picture keeps its framing in either orientation).
  float targetBelowMiddle = 0.f;

  void setTargets(SceneObject* target) { follow = lookAt = target; }
  void onLateFrame() override;
  void onActivated() override;
  // Places the camera for this frame; later calls in the same frame change nothing.
  void update();

  // The active camera that gives the view, or null.
  static FollowCamera* live(const Engine& engine);

 private:
  void place(float dt);
  uint64_t placedFrame_ = UINT64_MAX;
};

// The camera the view is drawn from. Every late frame it takes the pose of the live virtual
// camera; when another one goes live (a camera shot starts or ends) it blends from where it
// was to the new one over `blendTime` seconds, easing in and out.
class CameraBrain : public Component {
  SF_COMPONENT(CameraBrain)
 public:
  static void describe(TypeBuilder<Self>& t);

  float blendTime = 1.f;
  float fieldOfView = 40.f;               // vertical, degrees
  float minHorizontalFieldOfView = 0.f;   // degrees; a narrow view is widened to keep this much
  // 0..1: how much of the downward tilt of the view is turned into a shift of the lens instead,
  // so that upright things (people) stand upright on screen rather than lean away from the
  // middle. The brain's own object takes the tilt that is left (what faces the camera faces its
  // picture); the middle of the picture still shows what the virtual camera looks at.
  float keepVerticals = 0.f;

  void onActivated() override;
  void onLateFrame() override;
  // Takes this frame's pose; later calls in the same frame change nothing.
  void update();

  // The active brain, or null.
  static CameraBrain* live(const Engine& engine);
  FollowCamera* following() const { return live_; }
  bool blending() const { return blend_ < 1.f; }
  // How far below the middle of the picture the brain's forward points, as a tangent.
  float lensShift() const { return lensShift_; }
  // The live camera's targetBelowMiddle, blended as its pose is.
  float targetBelowMiddle() const { return shown_.belowMiddle; }

 private:
  void snap();
  struct Pose {
    Vec3 position{0.f};
    Quat rotation{1.f, 0.f, 0.f, 0.f};
    float belowMiddle = 0.f;
  };
  Handle<FollowCamera> live_;
  Pose shown_, from_;  // the blended virtual pose before the lift; where a blend starts
  float blend_ = 1.f;
  float lensShift_ = 0.f;
  uint64_t frame_ = UINT64_MAX;
  void settle(const Vec3& position, const Quat& rotation);
};

}  // namespace sf
