#pragma once

#include "platform/nav/nav_mesh.h"

#include <memory>

namespace sf::test {

// A flat floor at y = 0 spanning [x0, x1] x [z0, z1], as a grid of `cells` x `cells` quads.
NavGeometry floorGeometry(float x0, float z0, float x1, float z1, int cells = 1, bool flipWinding = false);

// Builds and fails the test on error.
std::shared_ptr<const NavMesh> buildOrFail(const NavGeometry& g, const NavBuildSettings& s = {});

// A shelf standing on the floor: footprint half sizes hx, hz, 2 m tall.
NavBox shelf(float x, float z, float hx, float hz, float yaw = 0.0f);

}  // namespace sf::test
