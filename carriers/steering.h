#pragma once
// Steering a character as a player holding the stick would: towards the next corner of the
// navigation path to a point (straight at it when the scene has no navigation mesh).
#include "platform/engine/math.h"

namespace sf {

class Engine;
class SceneObject;

struct Steer {
  Vec2 stick{0.f};  // unit direction on the ground plane (x, z), or zero at the goal
  Vec3 goal{0.f};   // where the walk ends: the walkable point nearest the target
  float left = 0;   // flat distance from the character to `goal`
};

Steer steerToward(const Engine& engine, const SceneObject& me, const Vec3& target);

// Just the stick.
inline Vec2 steerStick(const Engine& engine, const SceneObject& me, const Vec3& target) {
  return steerToward(engine, me, target).stick;
}

float flatDistance(const Vec3& a, const Vec3& b);

}  // namespace sf
