#include "carriers/steering.h"

#include <vector>

#include "platform/engine/engine.h"
#include "platform/nav/nav_world.h"

namespace sf {

namespace {
constexpr float kCorner = 0.1f;  // a path corner this close counts as passed
}

float flatDistance(const Vec3& a, const Vec3& b) { return glm::length(Vec3(b.x - a.x, 0.f, b.z - a.z)); }

Steer steerToward(const Engine& e, const SceneObject& me, const Vec3& target) {
  const Vec3 pos = me.position();
  Steer s;
  s.goal = target;
  Vec3 next = target;
  const NavWorld* world = e.service<NavWorld>();
  if (const NavMesh* mesh = world ? world->mesh() : nullptr) {
    // Goods stand on solid fixtures: walk to the floor beside them.
    const std::vector<glm::vec3> path = mesh->findPath(pos, target, {4.f, 4.f, 4.f});
    if (!path.empty()) {
      s.goal = path.back();
      next = s.goal;
      for (const glm::vec3& p : path)
        if (flatDistance(pos, p) > kCorner) {
          next = p;
          break;
        }
    }
  }
  s.left = flatDistance(pos, s.goal);
  Vec3 d(next.x - pos.x, 0.f, next.z - pos.z);
  const float len = glm::length(d);
  if (len > 1e-4f) s.stick = Vec2(d.x, d.z) / len;
  return s;
}

}  // namespace sf
