/*
 * Follow cameras place their own objects around a target, and the brain copies the pose of the
 * live one, blending when that changes. The brain calls the live camera's update before reading
 * its pose, so it does not matter which of them gets its late frame first; frame stamps make the
 * second call do nothing. Both move on unscaled time.
 */
#include "platform/services/follow_camera.h"

#include <algorithm>
#include <cmath>

#include "platform/data/registry.h"
#include "platform/engine/engine.h"

namespace sf {

SF_REGISTER_TYPE(FollowCamera);
SF_REGISTER_TYPE(CameraBrain);

void FollowCamera::describe(TypeBuilder<FollowCamera>& t) {
  t.fields(SF_MEMBERS(follow, lookAt, priority, offset, damping, worldOffset, lookOffset, targetBelowMiddle));
}

void CameraBrain::describe(TypeBuilder<CameraBrain>& t) {
  t.fields(SF_MEMBERS(blendTime, fieldOfView, minHorizontalFieldOfView, keepVerticals));
}

void FollowCamera::onActivated() { place(0.f); }

void FollowCamera::onLateFrame() { update(); }

void FollowCamera::update() {
  const uint64_t f = engine().time().frame;
  if (placedFrame_ == f) return;
  placedFrame_ = f;
  place(engine().time().unscaledDelta);
}

void FollowCamera::place(float dt) {
  SceneObject& self = object();
  if (SceneObject* f = follow) {
    // Heading only: a tilting target must not roll the camera.
    Vec3 fwd = worldOffset ? kForward : f->forward();
    fwd.y = 0;
    // A target facing straight up or down has no heading left once y is cleared, and normalising a
    // zero vector would give NaN.
    if (glm::length(fwd) < 1e-4f) fwd = kForward;
    fwd = glm::normalize(fwd);
    const Vec3 right = glm::normalize(glm::cross(kUp, fwd));
    const Vec3 goal = f->position() + right * offset.x + kUp * offset.y + fwd * offset.z;
    // Exponential closing, independent of the frame rate: with damping 0.5 and dt 0.5 the camera
    // covers 1 - 1/e, about 63%, of the gap. A dt of 0, as on activation, goes straight to the
    // goal.
    if (damping > 0 && dt > 0)
      self.setPosition(lerp(self.position(), goal, 1.f - portable::exp(-dt / damping)));
    else
      self.setPosition(goal);
  }
  SceneObject* look = lookAt ? lookAt.get() : follow.get();
  if (!look) return;
  const Vec3 at = look->position() + lookOffset;
  // With the camera on the look-at point there is no direction to turn to, so the rotation is
  // kept.
  if (glm::length(at - self.position()) > 1e-4f) self.lookAt(at);
}

FollowCamera* FollowCamera::live(const Engine& engine) {
  // Asked every frame: only the cameras are visited, in the order they came.
  FollowCamera* best = nullptr;
  engine.forEachOfType<FollowCamera>([&](FollowCamera& c) {
    // Strictly greater, so among equal priorities the first one visited stays live.
    if (c.isActiveAndEnabled() && (!best || c.priority > best->priority)) best = &c;
  });
  return best;
}

// ---------------------------------------------------------------- brain

void CameraBrain::onActivated() { snap(); }

void CameraBrain::onLateFrame() { update(); }

void CameraBrain::snap() {
  live_ = FollowCamera::live(engine());
  blend_ = 1.f;
  if (FollowCamera* c = live_) {
    shown_ = {c->object().position(), c->object().rotation(), c->targetBelowMiddle};
    settle(shown_.position, shown_.rotation);
  }
}

void CameraBrain::settle(const Vec3& position, const Quat& rotation) {
  // Lift the view by part of its downward tilt; the lens shift keeps the picture's middle.
  const float down = portable::asin(std::clamp(-(rotation * kForward).y, -1.f, 1.f));
  // Looking up gives no lift. The cap of 1.4 radians stays short of a right angle, where the
  // tangent below would run off to infinity. With keepVerticals 0.5 and a tilt of 0.6 the lift is
  // 0.3 and the shift about 0.31.
  const float lift = std::clamp(keepVerticals, 0.f, 1.f) * std::clamp(down, 0.f, 1.4f);
  lensShift_ = portable::tan(lift);
  object().setPosition(position);
  object().setRotation(lift > 0 ? angleAxis(-lift, rotation * kRight) * rotation : rotation);
}

void CameraBrain::update() {
  const uint64_t f = engine().time().frame;
  if (frame_ == f) return;
  frame_ = f;
  FollowCamera* now = FollowCamera::live(engine());
  if (now) now->update();
  if (now != live_.get()) {
    // A cut would jump; from where the view is now to the new camera instead.
    const bool had = live_.get() != nullptr || live_.expired();
    live_ = now;
    // An expired handle counts as having had a camera, so the view also blends away from one that
    // was destroyed. The first camera ever is shown at once.
    blend_ = had && blendTime > 0 ? 0.f : 1.f;
    from_ = shown_;
  }
  // With no live camera the brain's object stays where it was last put.
  if (!now) return;
  const SceneObject& cam = now->object();
  Vec3 pos = cam.position();
  Quat rot = cam.rotation();
  float below = now->targetBelowMiddle;
  if (blend_ < 1.f) {
    blend_ = std::min(1.f, blend_ + engine().time().unscaledDelta / blendTime);
    // Smoothstep: a quarter of the way through the time, t is only about 0.16.
    const float t = blend_ * blend_ * (3.f - 2.f * blend_);
    pos = lerp(from_.position, pos, t);
    rot = slerp(from_.rotation, rot, t);
    below = from_.belowMiddle + (below - from_.belowMiddle) * t;
  }
  // Kept before the lift: a blend starting from a lifted pose would have the lift applied twice.
  shown_ = {pos, rot, below};
  settle(pos, rot);
}

CameraBrain* CameraBrain::live(const Engine& engine) {
  // Asked every frame (the view, the arrow at the screen's edge): only the brains are visited.
  CameraBrain* first = nullptr;
  engine.forEachOfType<CameraBrain>([&](CameraBrain& b) {
    if (!first && b.isActiveAndEnabled()) first = &b;
  });
  return first;
}

}  // namespace sf
