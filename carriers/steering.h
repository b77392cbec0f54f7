#pragma once
// Steering a character as a player holding the stick would: towards the next corner of the
// navigation path to a point (straight at it when the scene has no navigation mesh).
#include <vector>

#include "platform/engine/math.h"

namespace sf {

class Engine;
class SceneObject;

struct Steer {
  // Direction on the ground plane (x, z): of length 1, shorter where the next corner is nearer
  // than the character's motor goes in a frame, zero at the goal.
  Vec2 stick{0.f};
  Vec3 goal{0.f};   // where the walk ends: the walkable point nearest the target
  float left = 0;   // flat distance from the character to `goal`
};

Steer steerToward(const Engine& engine, const SceneObject& me, const Vec3& target);

// Just the stick.
inline Vec2 steerStick(const Engine& engine, const SceneObject& me, const Vec3& target) {
  return steerToward(engine, me, target).stick;
}

// The same walk, its path planned only now and then: as a person looks at the way once and
// follows it, looking again every `kReplan` seconds of game time or when the target moves.
class PlannedWalk {
 public:
  static constexpr double kReplan = 0.25;
  Steer step(const Engine& engine, const SceneObject& me, const Vec3& target);
  void forget() { planned_ = false; }

 private:
  std::vector<Vec3> path_;  // from the character's place when planned to the goal
  size_t next_ = 0;         // the corner walked towards
  double plannedAt_ = 0;
  Vec3 plannedTo_{0.f};
  bool planned_ = false;
};

float flatDistance(const Vec3& a, const Vec3& b);

}  // namespace sf
