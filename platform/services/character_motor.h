#pragma once
#include <optional>

#include "platform/engine/object.h"

namespace sf {

// Where characters may stand (service): a navigation mesh's walkable floor, when a scene has
// one. Without it the motor only keeps above `floorHeight`.
class WalkableFloor {
 public:
  virtual ~WalkableFloor() = default;
  // The walkable point nearest to `feet` (searching a little above and below), or nothing
  // when there is no floor near.
  virtual std::optional<Vec3> nearestWalkable(const Vec3& feet) const = 0;
};

// Moves and turns its object from an input direction on the ground plane. Solid colliders
// block it (it slides along them where it can), it keeps to the walkable floor when the scene
// has one and it never sinks below `floorHeight`.
// It feeds the "Forward" parameter of an Animator on its object or below, damped over 0.1 s.
class CharacterMotor : public Component {
  SF_COMPONENT(CharacterMotor)
 public:
  static void describe(TypeBuilder<Self>& t);

  float speed = 4.f;           // metres per second at full input
  float speedIncrease = 1.f;   // factor on speed, set by upgrades; >= 0
  float turnSpeed = 720.f;     // degrees per second
  float radius = 0.35f;        // metres: the body, as a sphere this far above the feet
  float floorHeight = 0.f;     // metres: the feet never go below it
  bool readInput = true;       // take the direction from the Input service every frame

  // World direction (y ignored), length up to 1. Kept until changed when readInput is off.
  void setInput(Vec3 direction) { input_ = direction; }
  Vec3 input() const { return input_; }
  // Distance moved in the last frame.
  float lastStep() const { return lastStep_; }
  bool blocked() const { return blocked_; }

  void onFrame() override;

 private:
  bool freeAt(const Vec3& feet) const;
  // Off the floor by this much (0 on it; 0 everywhere without a walkable floor).
  float offFloor(const Vec3& feet) const;
  Vec3 input_{0.f};
  float lastStep_ = 0;
  bool blocked_ = false;
};

}  // namespace sf
