#pragma once

// Detour side of NavMesh, shared with NavCrowd only.

#include "platform/nav/nav_mesh.h"

#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>

#include <cstdint>
#include <vector>

namespace sf {

struct NavMesh::Impl {
  std::vector<std::uint8_t> data;
  dtNavMesh* mesh = nullptr;
  dtNavMeshQuery* query = nullptr;
  dtQueryFilter filter;
  NavBuildSettings settings;
  glm::vec3 boundsMin{0.0f};
  glm::vec3 boundsMax{0.0f};
  int polygonCount = 0;
  // Per gate, the polygons its footprint holds; per polygon, how many closed gates hold it.
  std::vector<std::vector<dtPolyRef>> gatePolys;
  std::vector<bool> gateClosed;
  std::vector<std::uint16_t> closedBy;
  std::uint64_t gateMoves = 0;  // gates closed or opened so far: a crowd re-checks its corridors

  Impl() = default;
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;
  ~Impl() {
    // The query refers to the mesh, so it goes first; both calls accept null, which covers a
    // partly filled Impl.
    dtFreeNavMeshQuery(query);
    dtFreeNavMesh(mesh);
  }
};

}  // namespace sf
