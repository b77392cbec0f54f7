#pragma once

#include "platform/nav/nav_mesh.h"

#include <glm/vec3.hpp>

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>

namespace sf {

struct NavAgentParams {
  float radius = 0.3f;
  float height = 1.8f;
  float maxSpeed = 3.5f;      // metres per second
  float acceleration = 8.0f;  // metres per second squared
  float stoppingDistance = 0.1f;   // reached once this little path is left
  float retargetDistance = 0.25f;  // a followed target re-plans only after moving this far
};

// The most agents a crowd takes: its neighbour grid numbers them in 16 bits.
inline constexpr int kMostCrowdAgents = 65535;

struct NavCrowdSettings {
  int maxAgents = 256;  // 1..kMostCrowdAgents
  float maxAgentRadius = 0.6f;
  // How far from the mesh a position or destination may lie and still be snapped onto it.
  glm::vec3 searchHalfExtents{2.0f, 4.0f, 2.0f};
};

// Handle of an agent. A removed agent's handle stays invalid even when its slot is reused.
struct NavAgentId {
  std::uint32_t slot = std::numeric_limits<std::uint32_t>::max();
  std::uint32_t generation = 0;

  bool valid() const { return slot != std::numeric_limits<std::uint32_t>::max(); }
  friend bool operator==(const NavAgentId&, const NavAgentId&) = default;
};

// Path-following agents on one mesh, steering around the mesh edges and each other.
// An agent that has come to rest (at its destination, or with none) stands: it is no longer
// steered and costs the update nothing, and those walking near it go round it as round a post.
// It walks again when it is sent somewhere, warped, or pressed into by one walking; so an update
// costs what walks, not what stands. The mesh never changes under a crowd (a new mesh makes a
// new crowd), so paths are planned once and kept.
// Every call taking a handle accepts stale or invalid ones: setters return false and
// getters return the neutral value named beside them. A moved-from crowd can only be
// destroyed or assigned to. Main thread only.
class NavCrowd {
 public:
  // The crowd, or why a null mesh or unusable settings make none.
  static Result<NavCrowd> create(std::shared_ptr<const NavMesh> mesh, const NavCrowdSettings& settings = {});
  ~NavCrowd();
  NavCrowd(NavCrowd&&) noexcept;
  NavCrowd& operator=(NavCrowd&&) noexcept;
  NavCrowd(const NavCrowd&) = delete;
  NavCrowd& operator=(const NavCrowd&) = delete;

  // Places the agent at the point of the mesh nearest to `position`. Refused when the crowd is
  // full, the position is too far from the mesh or the parameters are unusable.
  Result<NavAgentId> addAgent(glm::vec3 position, const NavAgentParams& params);
  bool removeAgent(NavAgentId id);
  bool contains(NavAgentId id) const;
  int agentCount() const;
  int capacity() const;  // the most agents it takes

  // Walk to a fixed point. False (and no destination) when no mesh is near the point.
  bool setDestination(NavAgentId id, glm::vec3 destination);
  // Call every frame with a target's current position: re-plans only once it has moved
  // `retargetDistance` from the point last planned for.
  bool followTarget(NavAgentId id, glm::vec3 target);
  // Stop walking; the agent slows down and stands.
  bool clearDestination(NavAgentId id);
  // Move at once, without walking; a destination is kept and re-planned from the new place.
  bool warp(NavAgentId id, glm::vec3 position);
  bool setMaxSpeed(NavAgentId id, float maxSpeed);

  void update(float dt);
  // Agents standing, out of the update, after the last one.
  int standingAgents() const;
  bool standing(NavAgentId id) const;  // false

  glm::vec3 position(NavAgentId id) const;  // zero
  glm::vec3 velocity(NavAgentId id) const;  // zero
  float speed(NavAgentId id) const;         // 0
  float maxSpeed(NavAgentId id) const;      // 0
  // The point asked for last, as given (not snapped); none when stopped or refused.
  std::optional<glm::vec3> destination(NavAgentId id) const;
  // Length of the path still to walk, along the corridor around obstacles. Before the next
  // update has planned a new destination, the way there counts as a straight line.
  // Infinity when there is no destination.
  float remainingDistance(NavAgentId id) const;
  // remainingDistance(id) < d, without walking the path when the straight way to the target is
  // already that long (a path is never shorter); nothing where remainingDistance is infinite.
  std::optional<bool> remainingBelow(NavAgentId id, float d) const;
  // The destination is within the stopping distance along the path (as of the last update).
  bool reached(NavAgentId id) const;  // false
  bool pathPending(NavAgentId id) const;  // false

  std::optional<glm::vec3> nearestPoint(glm::vec3 point) const;
  const NavMesh& mesh() const;

 private:
  NavCrowd();
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace sf
