#pragma once

#include <glm/vec3.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/engine/result.h"

namespace sf {

// A solid box whose footprint is cut out of the walkable floor (fixtures, walls).
struct NavBox {
  glm::vec3 centre{0.0f};
  glm::vec3 halfExtents{0.5f};
  // Turn about +y in radians, in the sense of glm::angleAxis(yaw, {0, 1, 0}):
  // the box's local +x axis points along (cos yaw, 0, -sin yaw).
  float yaw = 0.0f;
  bool operator==(const NavBox&) const = default;
};

// What the mesh is built from. Floor triangles may be wound either way.
struct NavGeometry {
  std::vector<glm::vec3> vertices;
  std::vector<std::uint32_t> indices;  // three per triangle
  std::vector<NavBox> obstacles;
  // Boxes that may stand there later (a fixture not yet bought): their footprints stay floor
  // until the gate is closed (NavMesh::setGateClosed), and are a hole like an obstacle's then.
  std::vector<NavBox> gates;
  bool operator==(const NavGeometry&) const = default;
};

struct NavBuildSettings {
  float cellSize = 0.1f;    // horizontal voxel size, metres
  float cellHeight = 0.1f;  // vertical voxel size, metres
  float agentRadius = 0.3f;  // walls and obstacles are kept this far from the mesh edge
  float agentHeight = 1.8f;
  float agentMaxClimb = 0.3f;
  float maxSlopeDegrees = 45.0f;
};

class NavMesh;

// An immutable navigation mesh (one tile). Queries run on the caller's thread; the
// mesh is not meant to be queried from several threads at once.
class NavMesh {
 public:
  // The mesh, or why bad geometry or settings make none. Its gates are the geometry's.
  static Result<std::shared_ptr<NavMesh>> build(const NavGeometry& geometry, const NavBuildSettings& settings);
  // The mesh again from what data() gave, for the settings it was built with; an error for
  // bytes that are not a tile laid out as this build packs one (a damaged cache entry). The
  // gates are those of the geometry it was built from.
  static Result<std::shared_ptr<NavMesh>> fromData(std::span<const std::uint8_t> data, const NavBuildSettings& settings,
                                                   std::span<const NavBox> gates = {});

  ~NavMesh();
  NavMesh(const NavMesh&) = delete;
  NavMesh& operator=(const NavMesh&) = delete;

  // The serialised tile. Identical input gives identical bytes.
  std::span<const std::uint8_t> data() const;
  int polygonCount() const;
  glm::vec3 boundsMin() const;
  glm::vec3 boundsMax() const;
  const NavBuildSettings& settings() const;

  // Gates, in the order of the geometry's: every one starts open. Closing one takes its
  // footprint out of the floor for every query and agent on the mesh; the polygons stay.
  std::size_t gateCount() const;
  void setGateClosed(std::size_t gate, bool closed);
  bool gateClosed(std::size_t gate) const;
  void openAllGates();

  // The closest point on the mesh within the search box around `point`, or nothing.
  std::optional<glm::vec3> nearestPoint(glm::vec3 point,
                                        glm::vec3 searchHalfExtents = {2.0f, 4.0f, 2.0f}) const;

  // The corners of the shortest way over the mesh from near `from` to near `to`, starting at
  // the snapped start and ending at the snapped end (or at the mesh point closest to the end
  // when it cannot be reached). Empty when either point is off the mesh.
  std::vector<glm::vec3> findPath(glm::vec3 from, glm::vec3 to,
                                  glm::vec3 searchHalfExtents = {2.0f, 4.0f, 2.0f}) const;
  // The same with a search box of its own for the start (a walker on the floor needs little).
  std::vector<glm::vec3> findPath(glm::vec3 from, glm::vec3 to, glm::vec3 searchHalfExtents,
                                  glm::vec3 fromHalfExtents) const;

  struct Impl;

 private:
  friend class NavCrowd;  // drives Detour on this mesh directly
  explicit NavMesh(std::unique_ptr<Impl> impl);
  // Takes the packed tile (allocated by the navigation library) whatever the outcome.
  static Result<std::shared_ptr<NavMesh>> fromTile(unsigned char* tile, int tileSize, const NavBuildSettings& settings,
                                                   std::span<const NavBox> gates);
  // Finds the polygons each gate's footprint holds.
  void findGatePolygons(std::span<const NavBox> gates);
  std::unique_ptr<Impl> impl_;
};

}  // namespace sf
