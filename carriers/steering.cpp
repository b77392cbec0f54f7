#include "carriers/steering.h"

#include <algorithm>

#include "platform/engine/engine.h"
#include "platform/nav/nav_world.h"
#include "platform/services/character_motor.h"

namespace sf {

namespace {

constexpr float kCorner = 0.1f;      // a path corner this close counts as passed
constexpr float kTargetMoved = 0.05f;  // metres a target moves before the walk is planned again

// The corners from `from` to the walkable point nearest `target`; empty without a mesh or a way.
std::vector<Vec3> planPath(const Engine& e, const Vec3& from, const Vec3& target) {
  const NavWorld* world = e.service<NavWorld>();
  const NavMesh* mesh = world ? world->mesh() : nullptr;
  if (!mesh) return {};
  // Goods stand on solid fixtures: walk to the floor beside them. The walker stands on the
  // floor, where a small search finds it; one placed off it gets the wide search.
  std::vector<glm::vec3> path = mesh->findPath(from, target, {4.f, 4.f, 4.f}, {0.5f, 1.f, 0.5f});
  if (path.empty()) path = mesh->findPath(from, target, {4.f, 4.f, 4.f});
  return {path.begin(), path.end()};
}

// How far the character's motor carries it in a frame like the last one at full stick.
float strideOf(const Engine& e, const SceneObject& me) {
  const CharacterMotor* m = me.get<CharacterMotor>();
  return m ? m->speed * std::max(0.f, m->speedIncrease) * e.deltaTime() : 0.f;
}

// Passes the corners already reached and steers at the next one. A corner nearer than one
// stride gets a partial push that ends on it: at a high game speed a full one carries the
// character past it and back again, frame after frame, never within reach of the corner.
Steer follow(const std::vector<Vec3>& path, size_t& next, const Vec3& pos, const Vec3& target, float stride) {
  Steer s;
  s.goal = path.empty() ? target : path.back();
  while (next + 1 < path.size() && flatDistance(pos, path[next]) <= kCorner) ++next;
  const Vec3 to = path.empty() ? target : path[next];
  s.left = flatDistance(pos, s.goal);
  Vec3 d(to.x - pos.x, 0.f, to.z - pos.z);
  const float len = glm::length(d);
  if (len > 1e-4f) s.stick = Vec2(d.x, d.z) / len * (stride > len ? len / stride : 1.f);
  return s;
}

}  // namespace

float flatDistance(const Vec3& a, const Vec3& b) { return glm::length(Vec3(b.x - a.x, 0.f, b.z - a.z)); }

Steer steerToward(const Engine& e, const SceneObject& me, const Vec3& target) {
  const Vec3 pos = me.position();
  size_t next = 0;
  return follow(planPath(e, pos, target), next, pos, target, strideOf(e, me));
}

Steer PlannedWalk::step(const Engine& e, const SceneObject& me, const Vec3& target) {
  const Vec3 pos = me.position();
  if (!planned_ || e.now() - plannedAt_ >= kReplan || flatDistance(target, plannedTo_) > kTargetMoved) {
    path_ = planPath(e, pos, target);
    next_ = 0;
    plannedAt_ = e.now();
    plannedTo_ = target;
    planned_ = true;
  }
  return follow(path_, next_, pos, target, strideOf(e, me));
}

}  // namespace sf
