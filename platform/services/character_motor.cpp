#include "platform/services/character_motor.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/engine/engine.h"
#include "platform/services/animator.h"
#include "platform/services/input.h"

namespace sf {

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
  lastStep_ = 0;
  blocked_ = false;
  if (amount > 1e-4f && dt > 0) {
    const Vec3 step = dir * (speed * factor * dt);
    // Try the whole step, then each axis alone so the character slides along a wall.
    const Vec3 tries[] = {step, Vec3(step.x, 0, 0), Vec3(0, 0, step.z)};
    Vec3 moved = pos;
    bool any = false;
    // A character that stands off the floor (placed there) may still walk back towards it.
    const float offNow = offFloor(pos);
    for (const Vec3& t : tries) {
      if (glm::length(t) < 1e-6f) continue;
      const float off = offFloor(pos + t);
      if (off > 0.f && !(off < offNow)) continue;
      if (freeAt(pos + t)) {
        moved = pos + t;
        any = true;
        break;
      }
    }
    blocked_ = !any || glm::length(moved - pos) + 1e-6f < glm::length(step);
    lastStep_ = glm::length(moved - pos);
    pos = moved;
    // Turn towards the input direction.
    const Quat goal = lookRotation(dir, kUp);
    const Quat cur = self.rotation();
    const float d = std::min(1.f, std::fabs(glm::dot(cur, goal)));
    const float angle = glm::degrees(2.f * std::acos(d));
    const float maxTurn = turnSpeed * dt;
    self.setRotation(angle <= maxTurn || angle < 1e-3f ? goal : slerp(cur, goal, maxTurn / angle));
  }
  if (pos.y < floorHeight) pos.y = floorHeight;
  if (pos != self.position()) self.setPosition(pos);

  if (Animator* anim = self.getInChildren<Animator>()) anim->setFloat("Forward", amount * factor, 0.1f, dt);
}

}  // namespace sf
