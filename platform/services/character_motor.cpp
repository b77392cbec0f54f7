#include "platform/services/character_motor.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/data/registry.h"
#include "platform/engine/engine.h"
#include "platform/services/animator.h"
#include "platform/services/input.h"

namespace sf {

SF_REGISTER_TYPE(CharacterMotor);

void CharacterMotor::describe(TypeBuilder<CharacterMotor>& t) {
  t.fields(SF_MEMBERS(speed, speedIncrease, turnSpeed, radius, floorHeight, readInput));
}

namespace {
// Halvings of a blocked step tried before standing still (the last is 1/32 of the step).
constexpr int kShorterSteps = 6;
// The least share of a step an axis must carry to count as a slide along a wall.
constexpr float kLeastSlide = 0.01f;
}  // namespace

bool CharacterMotor::freeAt(const Vec3& feet) const {
  const Vec3 centre = feet + kUp * radius;
  for (Collider* c : engine().physics().overlapSphere(centre, radius, true)) {
    SceneObject& o = c->object();
    if (&o == &object() || object().isAncestorOf(&o)) continue;  // our own body
    return false;
  }
  return true;
}

float CharacterMotor::offFloor(const Vec3& feet) const {
  const WalkableFloor* floor = engine().service<WalkableFloor>();
  if (!floor) return 0.f;
  const std::optional<Vec3> p = floor->nearestWalkable(feet);
  if (!p) return std::numeric_limits<float>::infinity();
  const float d = glm::length(Vec3(p->x - feet.x, 0.f, p->z - feet.z));
  // How far past the walkable edge a step may end and still count as on it. The edge round a
  // fixture's corner is a chain of short segments, and a straight step between two corners of
  // a way along it can leave it by a few centimetres; with no slack the character stood there
  // for good. The floor's margin from fixtures is far wider than this.
  constexpr float kFloorSlack = 0.05f;
  return d < kFloorSlack ? 0.f : d;
}

void CharacterMotor::onFrame() {
  const float dt = engine().deltaTime();
  if (readInput) {
    if (Input* in = engine().service<Input>()) {
      const Vec2 a = in->moveAxis();
      input_ = Vec3(a.x, 0.f, a.y);
    }
  }
  Vec3 dir(input_.x, 0.f, input_.z);
  if (!(std::isfinite(dir.x) && std::isfinite(dir.z))) dir = Vec3(0.f);
  float amount = glm::length(dir);
  if (amount > 1.f) {
    dir /= amount;
    amount = 1.f;
  }
  const float factor = std::isfinite(speedIncrease) && speedIncrease > 0 ? speedIncrease : 0.f;

  SceneObject& self = object();
  Vec3 pos = self.position();
  std::optional<Quat> turned;
  lastStep_ = 0;
  blocked_ = false;
  if (amount > 1e-4f && dt > 0) {
    const Vec3 step = dir * (speed * factor * dt);
    const float stepLength = glm::length(step);
    // Try the whole step, then each axis alone so the character slides along a wall. When all
    // are blocked, shorter steps: a long frame (a slow device, a fast game speed) must still
    // bring the character up to the wall or the floor's edge. A slide along an axis that
    // carries almost none of the step comes last, or it would stand in for walking on.
    const Vec3 tries[] = {step, Vec3(step.x, 0, 0), Vec3(0, 0, step.z)};
    Vec3 moved = pos;
    bool any = false;
    // A character that stands off the floor (placed there) may still walk back towards it.
    const float offNow = offFloor(pos);
    auto attempt = [&](const Vec3& t) {
      if (glm::length(t) < 1e-6f) return false;
      const float off = offFloor(pos + t);
      if (off > 0.f && !(off < offNow)) return false;
      if (!freeAt(pos + t)) return false;
      moved = pos + t;
      return any = true;
    };
    auto slight = [&](const Vec3& t) { return glm::length(t) < kLeastSlide * stepLength; };
    float part = 1.f;
    for (int shorter = 0; shorter < kShorterSteps && !any; ++shorter, part *= 0.5f)
      for (const Vec3& t : tries)
        if (!slight(t) && attempt(t * part)) break;
    for (size_t i = 1; i < 3 && !any; ++i)
      if (slight(tries[i])) attempt(tries[i]);
    blocked_ = !any || glm::length(moved - pos) + 1e-6f < stepLength;
    lastStep_ = glm::length(moved - pos);
    pos = moved;
    // Turn towards the input direction.
    const Quat goal = lookRotation(dir, kUp);
    const Quat cur = self.rotation();
    const float d = std::min(1.f, std::fabs(glm::dot(cur, goal)));
    const float angle = glm::degrees(2.f * portable::acos(d));
    const float maxTurn = turnSpeed * dt;
    turned = angle <= maxTurn || angle < 1e-3f ? goal : slerp(cur, goal, maxTurn / angle);
  }
  if (pos.y < floorHeight) pos.y = floorHeight;
  const bool moves = pos != self.position();
  if (moves && turned)
    self.setPose(pos, *turned);
  else if (moves)
    self.setPosition(pos);
  else if (turned)
    self.setRotation(*turned);

  if (Animator* anim = self.getInChildren<Animator>()) anim->setFloat("Forward", amount * factor, 0.1f, dt);
}

}  // namespace sf
