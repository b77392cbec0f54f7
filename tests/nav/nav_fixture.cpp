/*
 * Makes small navigation inputs for tests: a grid floor, a box obstacle resting on it, and a
 * checked build that turns geometry into a mesh, or into a test failure and a null pointer the
 * caller must check for.
 */
#include "tests/nav/nav_fixture.h"

#include <gtest/gtest.h>

namespace sf::test {

NavGeometry floorGeometry(float x0, float z0, float x1, float z1, int cells, bool flipWinding) {
  NavGeometry g;
  for (int j = 0; j <= cells; ++j)
    for (int i = 0; i <= cells; ++i)
      g.vertices.emplace_back(x0 + (x1 - x0) * static_cast<float>(i) / static_cast<float>(cells), 0.0f,
                              z0 + (z1 - z0) * static_cast<float>(j) / static_cast<float>(cells));
  const auto at = [cells](int i, int j) { return static_cast<std::uint32_t>(j * (cells + 1) + i); };
  for (int j = 0; j < cells; ++j)
    for (int i = 0; i < cells; ++i) {
      std::uint32_t a = at(i, j), b = at(i + 1, j), c = at(i + 1, j + 1), d = at(i, j + 1);
      // With b and d swapped, {a, d, c} becomes {a, b, c}, so the normals turn from up to down.
      if (flipWinding) std::swap(b, d);
      g.indices.insert(g.indices.end(), {a, d, c, a, c, b});
    }
  return g;
}

std::shared_ptr<const NavMesh> buildOrFail(const NavGeometry& g, const NavBuildSettings& s) {
  auto built = NavMesh::build(g, s);
  EXPECT_TRUE(built.ok()) << built.error().message();
  return built ? *built : nullptr;
}

NavBox shelf(float x, float z, float hx, float hz, float yaw) {
  return NavBox{{x, 1.0f, z}, {hx, 1.0f, hz}, yaw};
}

}  // namespace sf::test
