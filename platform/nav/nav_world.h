#pragma once
// Navigation for scenes: when a scene with a walkable floor starts, its floor and solid
// colliders are made into a navigation mesh, and every NavAgent walks it through one crowd.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/engine/object.h"
#include "platform/engine/physics.h"
#include "platform/nav/nav_crowd.h"
#include "platform/nav/nav_mesh.h"
#include "platform/services/character_motor.h"
#include "platform/services/nav_agent.h"

namespace sf {

class Engine;
class Collider;

// Marks walkable floor: the top face of a box (centre, size) in the object's space.
class NavFloor : public Component {
  SF_COMPONENT(NavFloor)
 public:
  static void describe(TypeBuilder<Self>& t);

  Vec3 center{0.f};            // metres, in the object's space
  Vec3 size{10.f, 0.f, 10.f};  // metres along the object's axes; y is unused
  // Agents the scene's crowd takes at most, pooled ones too (1..65535; the largest of the
  // scene's floors counts): the crowd is made for the agents the scene has and grows to this.
  std::int32_t maxAgents = 1024;

  void onCreated() override;
  void onDestroyed() override;
};

// Keeps a solid collider (a door, a wall that opens) out of the navigation mesh.
class NavIgnore : public Component {
  SF_COMPONENT(NavIgnore)
};

// What the mesh of a scene is made from: every NavFloor's top face and the footprint of every
// solid collider of the scene, except those of characters (objects with a NavAgent or
// CharacterMotor above them), of floors and of objects marked NavIgnore. A collider switched on
// is an obstacle; one switched off (a fixture not yet bought) is a gate, floor until it comes,
// its colliders in `gates` in the same order when asked for.
NavGeometry collectNavGeometry(const Engine& engine, std::vector<Handle<Collider>>* gates = nullptr);

// The navigation of the running scene (service; also the NavMotionProvider and the
// WalkableFloor). The mesh is built when a scene with floors has started (installNavigation
// sees to it), or at the first question after floors came or went; a scene without floors
// leaves agents on straight lines. A gate's footprint is taken out of the floor as soon as its
// collider is switched on, without building again.
class NavWorld : public NavMotionProvider, public WalkableFloor {
 public:
  NavWorld(Engine& engine, NavBuildSettings build = {}, NavCrowdSettings crowd = {});
  ~NavWorld() override;

  std::unique_ptr<NavMotion> create(NavAgent& agent, const Vec3& position) override;
  std::optional<Vec3> nearestWalkable(const Vec3& feet) const override;

  // A floor was created or destroyed: the next query builds again.
  void invalidate() { dirty_ = true; }
  // Builds now if needed; false when the scene has no floor or the build failed (logged).
  // Asked by every agent, often.
  bool ensureBuilt() const {
    if (dirty_) return build();
    if (physics_.solidsVersion() != solidsSeen_) followGates();
    return crowd_ != nullptr;
  }
  const NavMesh* mesh() const { return ensureBuilt() ? mesh_.get() : nullptr; }
  NavCrowd* crowd() const { return ensureBuilt() ? crowd_.get() : nullptr; }
  // The crowd as it stands, never building: for agents that leave.
  NavCrowd* builtCrowd() const { return crowd_.get(); }
  // Bumped at every rebuild; motions made before re-join the new crowd.
  std::uint64_t generation() const { return generation_; }
  // Closed gates (their fixture switched on) of the mesh as it stands.
  std::size_t gatesClosed() const;

  // Runs the crowd once per frame: from the engine before the frame hooks (or, for a crowd made
  // during them, at the first agent that asks).
  void updateOnce(float dt) const;
  // A full crowd makes room: it is made again twice as big (up to the floors' maxAgents), and
  // every agent joins it afresh. False when it is as big as it may be.
  bool grow() const;

  const NavBuildSettings& buildSettings() const { return build_; }

 private:
  // The mesh and crowd for the scene as it is now; false (logged) when there is none.
  bool build() const;
  // A crowd of capacity_ places on the mesh; false (logged) when the settings make none.
  bool makeCrowd() const;
  // The mesh for the geometry: from the cache folder when it holds one built from exactly this
  // geometry and these settings, else built (and kept there for the next launch).
  Result<std::shared_ptr<NavMesh>> buildOrRead(const NavGeometry& g) const;
  // Closes the gates whose colliders came, opens those whose colliders went.
  void followGates() const;

  Engine& engine_;
  const PhysicsWorld& physics_;  // asked at every query whether a gate's collider came or went
  NavBuildSettings build_;
  NavCrowdSettings crowdSettings_;
  mutable bool dirty_ = true;
  mutable std::shared_ptr<NavMesh> mesh_;
  // The floor the last mesh was built from: a scene loaded again with the same floor (the play
  // scene after a visit to the menu) takes that mesh instead of building it anew.
  mutable NavGeometry builtFrom_;
  mutable std::shared_ptr<NavMesh> built_;
  mutable std::vector<Handle<Collider>> gates_;  // the mesh's gates, in order
  mutable std::uint64_t solidsSeen_ = UINT64_MAX;  // the physics' solids when the gates last followed
  mutable std::uint64_t gatesMoved_ = 0;  // bumped when a gate closes or opens
  mutable std::unique_ptr<NavCrowd> crowd_;
  mutable std::uint64_t generation_ = 0;
  mutable std::uint64_t updatedFrame_ = UINT64_MAX;
  mutable int capacity_ = 0;  // of the crowd last made
  mutable int limit_ = 0;     // the floors' maxAgents
  struct Walkable {
    Vec3 feet{0.f};
    std::optional<Vec3> nearest;
    std::uint64_t generation = 0;  // of the mesh it was asked on (0: empty)
    std::uint64_t gates = 0;       // gatesMoved_ then
  };
  mutable std::array<Walkable, 4> walkable_{};  // the latest answers of nearestWalkable
  mutable std::size_t nextWalkable_ = 0;
};

// Installs a NavWorld as the engine's NavMotionProvider and WalkableFloor.
NavWorld& installNavigation(Engine& engine, NavBuildSettings build = {}, NavCrowdSettings crowd = {});

}  // namespace sf
