#pragma once
#include <memory>
#include <optional>
#include <string>

#include "platform/engine/object.h"

namespace sf {

class NavAgent;
class Animator;

// How an agent gets from where it is to its destination. Agents talk only to this, so a
// navigation mesh can take over from the straight-line mover without changing NavAgent.
class NavMotion {
 public:
  virtual ~NavMotion() = default;
  virtual void place(const Vec3& position) = 0;  // jump there, keeping any destination
  virtual void setDestination(const Vec3& destination) = 0;
  virtual void clearDestination() = 0;
  virtual std::optional<Vec3> destination() const = 0;
  virtual void update(float dt, float maxSpeed, float acceleration, float stoppingDistance) = 0;
  virtual Vec3 position() const = 0;
  virtual Vec3 velocity() const = 0;
  // Length of the way still to walk; 0 without a destination.
  virtual float remainingDistance() const = 0;
  // remainingDistance() < d; motions whose way is dear to measure answer cheaply when they can.
  virtual bool remainingBelow(float d) const { return remainingDistance() < d; }
};

// Makes the motion of each agent (service). Without one, agents walk in straight lines.
class NavMotionProvider {
 public:
  virtual ~NavMotionProvider() = default;
  virtual std::unique_ptr<NavMotion> create(NavAgent& agent, const Vec3& position) = 0;
};

// Walks straight at the destination on the horizontal plane, speeding up and braking so it
// arrives at rest. Height is left alone.
class StraightLineMotion : public NavMotion {
 public:
  explicit StraightLineMotion(const Vec3& position) : pos_(position) {}
  void place(const Vec3& position) override { pos_ = position; }
  void setDestination(const Vec3& destination) override { dest_ = destination; }
  void clearDestination() override;
  std::optional<Vec3> destination() const override { return dest_; }
  void update(float dt, float maxSpeed, float acceleration, float stoppingDistance) override;
  Vec3 position() const override { return pos_; }
  Vec3 velocity() const override { return vel_; }
  float remainingDistance() const override;

 private:
  Vec3 pos_;
  Vec3 vel_{0.f};
  float speed_ = 0;
  std::optional<Vec3> dest_;
};

// A path-following agent on its object. With a destination target it keeps walking to where
// the target is; a destination point can also be given directly.
class NavAgent : public Component {
  SF_COMPONENT(NavAgent)
 public:
  static void describe(TypeBuilder<Self>& t);

  Handle<SceneObject> target;  // walked to while set; forgotten once destroyed
  float maxSpeed = 3.5f;  // metres per second
  float acceleration = 8.f;  // metres per second per second
  float angularSpeed = 360.f;  // degrees per second of turning towards the way it walks
  float stoppingDistance = 0.1f;  // metres short of the target that count as arrived
  bool updateRotation = true;

  // Walk to a point. A destination target, while set, takes over again at the next frame.
  void setDestination(const Vec3& destination);
  std::optional<Vec3> destination() const;
  // Stop walking and forget the target.
  void stop();
  // Jump to a point at once.
  void warp(const Vec3& position);

  float remainingDistance() const;
  // remainingDistance() < d, asked without measuring the way when it is plainly longer.
  bool remainingBelow(float d) const;
  // A destination is set and the agent is within stoppingDistance of it.
  bool hasReached() const;
  float speed() const;
  Vec3 velocity() const;

  void onActivated() override;
  void onFrame() override;
  // A switched-off agent leaves the way (and a crowd it walks in); it starts again from where
  // its object is when switched on. Meanwhile it makes no motion: a warp only moves its object,
  // and a destination waits for it to be switched on.
  void onDeactivated() override { motion_.reset(); }
  void onDestroyed() override { motion_.reset(); }

 private:
  NavMotion& motion();
  std::unique_ptr<NavMotion> motion_;
  std::optional<Vec3> pending_;  // a destination given while switched off
  Vec3 written_{0.f};
  // The target and where it stood when last handed to the motion: one that has not moved is
  // not handed again every frame.
  const SceneObject* sentTarget_ = nullptr;
  Vec3 sentAt_{0.f};
};

// Sets an Animator float (designer-named, e.g. "speed") from an agent's speed after it moves.
class AgentAnimatorSpeed : public Component {
  SF_COMPONENT(AgentAnimatorSpeed)
 public:
  static void describe(TypeBuilder<Self>& t);

  std::string parameter = "speed";
  Handle<NavAgent> agent;    // null: the agent on this object or a parent
  Handle<Animator> animator; // null: the animator on this object or below
  float scale = 1.f;         // parameter per metre per second of the agent's speed

  void onLateFrame() override;
};

}  // namespace sf
