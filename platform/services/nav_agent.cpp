#include "platform/services/nav_agent.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/data/registry.h"
#include "platform/engine/engine.h"
#include "platform/services/animator.h"

namespace sf {

SF_REGISTER_TYPE(NavAgent);
SF_REGISTER_TYPE(AgentAnimatorSpeed);

void NavAgent::describe(TypeBuilder<NavAgent>& t) {
  t.fields(SF_MEMBERS(target, maxSpeed, acceleration, angularSpeed, stoppingDistance, updateRotation))
      .ops(SF_MEMBERS(stop));
}

void AgentAnimatorSpeed::describe(TypeBuilder<AgentAnimatorSpeed>& t) {
  t.fields(SF_MEMBERS(parameter, agent, animator, scale));
}

namespace {

constexpr float kEps = 1e-4f;
const float kFacingDot = portable::cos(glm::radians(0.5f));
const float kUprightDot = portable::cos(glm::radians(0.5f));

// Distance, direction and turning ignore height, so a destination above or below can still be
// reached.
Vec3 flat(const Vec3& v) { return Vec3(v.x, 0.f, v.z); }
bool finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

// ------------------------------------------------------------ straight-line motion

void StraightLineMotion::clearDestination() {
  dest_.reset();
  vel_ = Vec3(0.f);
  speed_ = 0;
}

float StraightLineMotion::remainingDistance() const {
  return dest_ ? glm::length(flat(*dest_ - pos_)) : 0.f;
}

void StraightLineMotion::update(float dt, float maxSpeed, float acceleration, float stoppingDistance) {
  // Cleared first so that each early return reports standing still. speed_ is kept when dt is 0,
  // so a paused frame does not lose the run-up.
  vel_ = Vec3(0.f);
  if (!dest_ || dt <= 0) return;
  const float remaining = remainingDistance();
  // The kEps floor also keeps the division by `remaining` below away from zero when the stopping
  // distance is 0.
  if (remaining <= std::max(stoppingDistance, kEps) || maxSpeed <= 0) {
    speed_ = 0;
    return;
  }
  // Zero, negative, NaN or infinite acceleration means full speed at once, with no braking.
  const bool instant = !(acceleration > 0) || !std::isfinite(acceleration);
  // From 2 m/s at 8 m/s², a step of 0.1 s allows 2.8. With 0.25 m left, the braking limit that
  // follows cuts this to sqrt(2 * 8 * 0.25) = 2.
  float v = instant ? maxSpeed : std::min(maxSpeed, speed_ + acceleration * dt);
  // Brake so that it comes to rest at the destination.
  if (!instant) v = std::min(v, std::sqrt(2.f * acceleration * remaining));
  const float step = v * dt;
  const Vec3 dir = flat(*dest_ - pos_) / remaining;
  // Lands exactly instead of overshooting, and reports the speed really covered: 0.05 m left in a
  // frame of 0.02 s gives 2.5 m/s. The height stays as it was.
  if (step >= remaining) {
    pos_.x = dest_->x;
    pos_.z = dest_->z;
    vel_ = dir * (remaining / dt);
    speed_ = 0;
    return;
  }
  pos_ += dir * step;
  vel_ = dir * v;
  speed_ = v;
}

// ------------------------------------------------------------ agent

NavMotion& NavAgent::motion() {
  if (!motion_) {
    const Vec3 at = object().position();
    // The provider may return null; the straight line then takes over.
    if (auto* p = engine().service<NavMotionProvider>()) motion_ = p->create(*this, at);
    if (!motion_) motion_ = std::make_unique<StraightLineMotion>(at);
    written_ = at;
  }
  return *motion_;
}

void NavAgent::setDestination(const Vec3& d) {
  if (!finite(d)) return;
  sentTarget_ = nullptr;  // a target, while set, takes over again at the next frame
  if (!isActiveAndEnabled()) {
    pending_ = d;
    return;
  }
  NavMotion& m = motion();
  if (object().position() != written_) {
    m.place(object().position());
    written_ = object().position();
  }
  m.setDestination(d);
}

std::optional<Vec3> NavAgent::destination() const { return motion_ ? motion_->destination() : pending_; }

void NavAgent::stop() {
  target = nullptr;
  sentTarget_ = nullptr;
  pending_.reset();
  if (motion_) motion_->clearDestination();
}

void NavAgent::warp(const Vec3& p) {
  if (!finite(p)) return;
  sentTarget_ = nullptr;
  object().setPosition(p);
  if (!isActiveAndEnabled()) return;  // switched on, it starts from where its object is
  motion().place(p);
  written_ = p;
}

float NavAgent::remainingDistance() const { return motion_ ? motion_->remainingDistance() : 0.f; }

bool NavAgent::remainingBelow(float d) const { return motion_ ? motion_->remainingBelow(d) : 0.f < d; }

// False without a destination, even though the remaining distance then reads 0.
bool NavAgent::hasReached() const {
  // remaining <= s is !(remaining > s), and remaining > s is remaining >= the next float up.
  return motion_ && motion_->destination() &&
         motion_->remainingBelow(std::nextafter(stoppingDistance + kEps, std::numeric_limits<float>::infinity()));
}

float NavAgent::speed() const { return motion_ ? glm::length(motion_->velocity()) : 0.f; }
Vec3 NavAgent::velocity() const { return motion_ ? motion_->velocity() : Vec3(0.f); }

void NavAgent::onActivated() {
  sentTarget_ = nullptr;
  // Pooled characters are placed before they are switched on: start from there.
  motion().place(object().position());
  written_ = object().position();
  if (SceneObject* t = target)
    motion().setDestination(t->position());
  else if (pending_)
    motion().setDestination(*pending_);
  pending_.reset();
}

void NavAgent::onFrame() {
  NavMotion& m = motion();
  SceneObject& self = object();
  const Vec3 at = self.position();  // nothing below moves the object before it is set
  if (at != written_) {  // moved by someone else
    m.place(at);
    sentTarget_ = nullptr;
  }
  if (SceneObject* t = target) {
    const Vec3 to = t->position();
    if (t != sentTarget_ || !sameBits(to, sentAt_)) {
      m.setDestination(to);
      sentTarget_ = t;
      sentAt_ = to;
    }
  } else {
    target.reset();  // destroyed: forgotten
    sentTarget_ = nullptr;
  }
  const float dt = engine().deltaTime();
  m.update(dt, maxSpeed, acceleration, stoppingDistance);
  const Vec3 p = m.position();
  const bool moves = finite(p) && p != at;
  const Vec3 v = flat(m.velocity());
  bool turns = updateRotation && glm::length(v) > kEps && dt > 0;
  Quat turned;
  if (turns) {
    turned = self.rotation();
    const Vec3 dir = v / glm::length(v);
    // The way a walker goes wavers by a hair from frame to frame: one standing upright and
    // already facing it within half a degree walks on as it is.
    if ((turned * kUp).y >= kUprightDot && glm::dot(turned * kForward, dir) >= kFacingDot) turns = false;
  }
  if (turns) {
    const Quat goal = lookRotation(v / glm::length(v), kUp);
    const float d = std::min(1.f, std::fabs(glm::dot(turned, goal)));
    const float angle = glm::degrees(2.f * portable::acos(d));
    const float maxTurn = angularSpeed * dt;
    turned = angle <= maxTurn || angle < 1e-3f ? goal : slerp(turned, goal, maxTurn / angle);
  }
  if (moves && turns)
    self.setPose(p, turned);
  else if (moves)
    self.setPosition(p);
  else if (turns)
    self.setRotation(turned);
  // A turn leaves the position as it was; a move is read back through the parents.
  written_ = moves ? self.position() : at;
}

void AgentAnimatorSpeed::onLateFrame() {
  // Unset references are looked up again each frame, the agent in the parents and the animator in
  // the children; if either is missing, nothing is set.
  NavAgent* a = agent ? agent.get() : object().getInParent<NavAgent>();
  Animator* anim = animator ? animator.get() : object().getInChildren<Animator>();
  if (a && anim) anim->setFloat(parameter, a->speed() * scale);
}

}  // namespace sf
