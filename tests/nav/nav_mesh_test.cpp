#include "platform/nav/nav_mesh.h"
#include "tests/nav/nav_fixture.h"

#include <gtest/gtest.h>
#include <glm/geometric.hpp>
#include <glm/trigonometric.hpp>
#include <glm/vec2.hpp>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace sf {
namespace {

using test::buildOrFail;
using test::floorGeometry;
using test::shelf;

// On the mesh when snapping leaves the point where it is.
bool onMesh(const NavMesh& mesh, glm::vec3 p) {
  // Only x and z are compared, so a mesh surface slightly above or below p still counts. No
  // polygon within 1 m gives an empty result, which reads as off the mesh.
  const auto q = mesh.nearestPoint(p, {1.0f, 1.0f, 1.0f});
  return q && glm::length(glm::vec2(q->x - p.x, q->z - p.z)) < 0.02f;
}

struct BadInput {
  const char* name;
  // Gets a sound floor and default settings and breaks one thing, so the refusal can have only
  // that cause.
  std::function<void(NavGeometry&, NavBuildSettings&)> spoil;
  const char* errorMentions;
};

TEST(NavMeshBuild, RefusesBadInputWithAReason) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The expected words tie the message to the culprit: index 4 belongs to triangle 4 / 3 = 1, and
  // 99 is past the 9 vertices of the 2 x 2 grid. Dropping one of its 24 indices leaves 23, which
  // is not a multiple of 3.
  const std::vector<BadInput> cases = {
      {"no geometry", [](NavGeometry& g, NavBuildSettings&) { g = {}; }, "no floor"},
      {"no indices", [](NavGeometry& g, NavBuildSettings&) { g.indices.clear(); }, "no floor"},
      {"partial triangle", [](NavGeometry& g, NavBuildSettings&) { g.indices.pop_back(); }, "multiple of 3"},
      {"index past the end", [](NavGeometry& g, NavBuildSettings&) { g.indices[4] = 99; }, "triangle 1"},
      {"NaN vertex", [nan](NavGeometry& g, NavBuildSettings&) { g.vertices[2].y = nan; }, "vertex 2"},
      {"zero cell size", [](NavGeometry&, NavBuildSettings& s) { s.cellSize = 0.0f; }, "cell size"},
      {"vertical slope limit", [](NavGeometry&, NavBuildSettings& s) { s.maxSlopeDegrees = 90.0f; }, "slope"},
      {"negative radius", [](NavGeometry&, NavBuildSettings& s) { s.agentRadius = -1.0f; }, "radius"},
      {"infinite height", [](NavGeometry&, NavBuildSettings& s) { s.agentHeight = INFINITY; }, "height"},
      {"negative box", [](NavGeometry& g, NavBuildSettings&) { g.obstacles.push_back({{0, 1, 0}, {-1, 1, 1}, 0}); },
       "obstacle 0"},
      {"absurd obstacle",
       [](NavGeometry& g, NavBuildSettings&) { g.obstacles.push_back({{0, 1, 0}, {1e30f, 1, 1}, 0}); }, "obstacle 0"},
      {"huge floor for the cells",
       [](NavGeometry& g, NavBuildSettings&) { g = floorGeometry(-5000, -5000, 5000, 5000); }, "cell size"},
      {"walls only",
       [](NavGeometry& g, NavBuildSettings&) {
         // An upright wall along the diagonal x = z: it has extent on both floor axes, yet its
         // normals are horizontal, so no triangle of it can be walked on.
         g.vertices = {{0, 0, 0}, {5, 0, 5}, {5, 3, 5}, {0, 3, 0}};
         g.indices = {0, 1, 2, 0, 2, 3};
       },
       "no walkable floor"},
      {"obstacle covers the floor",
       [](NavGeometry& g, NavBuildSettings&) { g.obstacles.push_back(shelf(0, 0, 6, 6)); }, "no walkable floor"},
      {"floor narrower than the agent",
       [](NavGeometry& g, NavBuildSettings&) { g = floorGeometry(0, 0, 0.4f, 10); }, "no walkable floor"},
  };
  for (const BadInput& c : cases) {
    // Made anew for each case, so damage done by one does not reach the next.
    NavGeometry g = floorGeometry(-5, -5, 5, 5, 2);
    NavBuildSettings s;
    c.spoil(g, s);
    const auto built = NavMesh::build(g, s);
    EXPECT_FALSE(built.ok()) << c.name;
    const std::string error = built.error().message();
    // rfind with start 0 can match only at the beginning, so this demands the prefix rather than
    // finding it somewhere in the text.
    EXPECT_EQ(error.rfind("navigation mesh: ", 0), 0u) << c.name << ": " << error;
    EXPECT_NE(error.find(c.errorMentions), std::string::npos) << c.name << ": " << error;
  }
}

NavGeometry mallRoom() {
  NavGeometry g = floorGeometry(-20, -15, 20, 15, 8);
  // Five rows of five shelves, each row turned 0.1 rad more than the one before (0 to 0.4), plus
  // five near the wall at z = 13. The turned boxes give the builder edges that do not follow its
  // grid.
  for (int row = 0; row < 5; ++row)
    for (int col = 0; col < 5; ++col)
      g.obstacles.push_back(shelf(-14.0f + 7.0f * col, -10.0f + 5.0f * row, 1.5f, 0.5f, 0.1f * row));
  for (int i = 0; i < 5; ++i) g.obstacles.push_back(shelf(-16.0f + 8.0f * i, 13.0f, 1.0f, 0.5f, 0.7f));
  return g;
}

TEST(NavMeshBuild, SameInputGivesTheSameBytes) {
  const NavGeometry g = mallRoom();
  const auto a = buildOrFail(g);
  const auto b = buildOrFail(g);
  ASSERT_TRUE(a && b);
  ASSERT_GT(a->data().size(), 0u);
  EXPECT_GT(a->polygonCount(), 30);
  // The form of std::equal with both end iterators also compares the lengths, so a longer mesh
  // with the same beginning would fail.
  EXPECT_TRUE(std::equal(a->data().begin(), a->data().end(), b->data().begin(), b->data().end()));
}

// A mesh read back from its bytes is the same mesh; bytes that are not a tile of this build
// (a damaged cache entry) are refused, and no damage makes a mesh that reads out of bounds.
TEST(NavMeshData, ReadsBackWhatItPackedAndRefusesDamagedBytes) {
  const auto built = buildOrFail(mallRoom());
  ASSERT_TRUE(built);
  // A separate copy that stays intact: the damage cases below each start from it.
  const std::vector<std::uint8_t> bytes(built->data().begin(), built->data().end());
  const auto again = NavMesh::fromData(bytes, built->settings());
  ASSERT_TRUE(again) << again.error().message();
  const NavMesh& m = **again;
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), m.data().begin(), m.data().end()));
  EXPECT_EQ(m.polygonCount(), built->polygonCount());
  EXPECT_EQ(m.boundsMin(), built->boundsMin());
  EXPECT_EQ(m.boundsMax(), built->boundsMax());
  // Equal bytes alone would not show that the tile was set up for queries again, so a path across
  // the room from corner to corner is compared too.
  EXPECT_EQ(m.findPath({-18, 0, -13}, {18, 0, 13}), built->findPath({-18, 0, -13}, {18, 0, 13}));

  struct Case {
    const char* name;
    std::function<void(std::vector<std::uint8_t>&)> spoil;
  } cases[] = {
      {"empty", [](auto& b) { b.clear(); }},
      {"cut short", [](auto& b) { b.pop_back(); }},
      {"one byte more", [](auto& b) { b.push_back(0); }},
      {"another format", [](auto& b) { b[0] ^= 0xff; }},
      // The header opens with magic, version, x, y, layer and user id, then the polygon count.
      {"a count that does not fit the size", [](auto& b) { b[6 * sizeof(int)] += 1; }},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> b = bytes;
    c.spoil(b);
    const auto r = NavMesh::fromData(b, built->settings());
    ASSERT_FALSE(r) << c.name;
    EXPECT_NE(r.error().message().find("not a tile"), std::string::npos) << c.name << ": " << r.error().message();
  }
  // Damage anywhere: refused, or a mesh whose queries stay inside it (the sanitizer build sees
  // any read out of bounds).
  std::uint64_t x = 7;
  // The fixed seed repeats the same 3000 damages on each run, so a failure can be reproduced. Each
  // round flips exactly one bit: the upper bits of x choose the byte, other bits choose the bit in
  // it. The lowest bits are left out because they repeat quickly in a generator of this kind.
  for (int i = 0; i < 3000; ++i) {
    std::vector<std::uint8_t> b = bytes;
    x = x * 6364136223846793005ULL + 1442695040888963407ULL;
    b[(x >> 33) % b.size()] ^= std::uint8_t(1u << ((x >> 20) % 8));
    // Either outcome is accepted, as a flipped coordinate may still leave a readable tile. The
    // search box of 30 m each way takes in the whole 40 x 30 m room, so the query visits as much
    // of the damaged tile as it can.
    if (const auto r = NavMesh::fromData(b, built->settings())) {
      (*r)->nearestPoint({0, 0, 0}, {30, 2, 30});
      (*r)->findPath({-18, 0, -13}, {18, 0, 13});
    }
  }
}

TEST(NavMeshBuild, EitherWindingIsFloor) {
  const auto up = buildOrFail(floorGeometry(-5, -5, 5, 5, 3, false));
  const auto down = buildOrFail(floorGeometry(-5, -5, 5, 5, 3, true));
  ASSERT_TRUE(up && down);
  EXPECT_TRUE(std::equal(up->data().begin(), up->data().end(), down->data().begin(), down->data().end()));
}

TEST(NavMeshBuild, ObstaclesAndEdgesAreKeptClearByTheAgentRadius) {
  NavGeometry g = floorGeometry(-10, -10, 10, 10, 4);
  // Turned by 30 degrees: its long side runs along (cos, 0, -sin).
  const float yaw = glm::radians(30.0f);
  g.obstacles.push_back(shelf(0, 0, 4.0f, 0.5f, yaw));
  NavBuildSettings s;
  s.agentRadius = 0.4f;
  const auto mesh = buildOrFail(g, s);
  ASSERT_TRUE(mesh);

  // 3 m along the box lies within its half length of 4 m. The mirrored point is 3 * sin(60°),
  // about 2.6 m, from the long axis, well outside. A builder that turned boxes the other way would
  // swap the two results.
  const glm::vec3 alongBox = 3.0f * glm::vec3(std::cos(yaw), 0, -std::sin(yaw));
  const glm::vec3 mirrored = 3.0f * glm::vec3(std::cos(yaw), 0, std::sin(yaw));
  EXPECT_FALSE(onMesh(*mesh, alongBox)) << "inside the turned box";
  EXPECT_TRUE(onMesh(*mesh, mirrored)) << "outside the turned box";

  // Snapping out of the box lands at least the radius away from its long side.
  const auto out = mesh->nearestPoint(glm::vec3(0, 0, 0), {3, 1, 3});
  ASSERT_TRUE(out);
  const glm::vec3 side(std::sin(yaw), 0, std::cos(yaw));  // the box's local z axis
  // The box is centred on the origin, so the dot product is the distance from its long axis; fabs
  // allows either side. One cell is taken off because the mesh border follows the cell grid: 0.5 +
  // 0.4 less cellSize.
  EXPECT_GE(std::fabs(glm::dot(*out, side)), 0.5f + s.agentRadius - s.cellSize);

  // The floor's own edge is eroded too.
  EXPECT_FALSE(onMesh(*mesh, {9.8f, 0, 0}));
  // The floor ends at 10 and the radius is 0.4, so the border lies near 9.6, between the two
  // points.
  EXPECT_TRUE(onMesh(*mesh, {9.4f, 0, 0}));
  // Searching 1 m around z = 30 reaches no nearer than 29, while the floor ends at 10: the answer
  // is empty, not the nearest far point.
  EXPECT_FALSE(mesh->nearestPoint({0, 0, 30}, {1, 1, 1}));
  EXPECT_FALSE(mesh->nearestPoint({0, 0, 0}, {std::nanf(""), 1, 1}));
}

TEST(NavMeshBuild, BoxesAboveHeadHeightLeaveTheFloor) {
  NavGeometry g = floorGeometry(-5, -5, 5, 5);
  g.obstacles.push_back(NavBox{{0, 3.0f, 0}, {1, 0.5f, 1}, 0});  // a sign hung at 2.5..3.5 m
  g.obstacles.push_back(NavBox{{3, 1.5f, 3}, {0.8f, 0.5f, 0.8f}, 0});  // a ledge at 1..2 m blocks a 1.8 m agent
  const auto mesh = buildOrFail(g);
  ASSERT_TRUE(mesh);
  // Clearance decides: 2.5 m under the sign is enough for the agent, 1 m under the ledge is not.
  EXPECT_TRUE(onMesh(*mesh, {0, 0, 0}));
  EXPECT_FALSE(onMesh(*mesh, {3, 0, 3}));
}

}  // namespace
}  // namespace sf

namespace sf {
namespace {

float length(const std::vector<glm::vec3>& path) {
  float l = 0;
  for (size_t i = 1; i < path.size(); ++i) l += glm::distance(path[i - 1], path[i]);
  return l;
}

// Boxes that are not there yet leave their floor walkable; closing a gate takes its footprint
// and the agent radius round it out of every query, and opening it gives them back. Where two
// gates share floor, each takes all of its own footprint; the mesh read back from its bytes
// with the same gates does the same.
TEST(NavMeshGates, AGateIsFloorUntilItClosesAndAHoleWhileClosed) {
  NavGeometry g = test::floorGeometry(-10, -4, 10, 4, 4);
  g.gates.push_back(test::shelf(0, 0, 1.0f, 0.5f, glm::radians(20.0f)));  // a counter across the way
  g.gates.push_back(test::shelf(6, 0, 2.0f, 1.0f));                        // a big shelf...
  g.gates.push_back(test::shelf(7.5f, 1.2f, 0.6f, 0.6f));                  // ...and a crate that shares its floor
  NavBuildSettings s;
  auto built = NavMesh::build(g, s);
  ASSERT_TRUE(built) << built.error().message();
  auto fromBytes = NavMesh::fromData((*built)->data(), s, g.gates);
  ASSERT_TRUE(fromBytes) << fromBytes.error().message();
  for (NavMesh* mesh : {built->get(), fromBytes->get()}) {
    ASSERT_EQ(mesh->gateCount(), 3u);
    const glm::vec3 centres[] = {{0, 0, 0}, {5, 0, -0.5f}, {7.5f, 0, 1.2f}};
    for (const glm::vec3& c : centres) EXPECT_TRUE(onMesh(*mesh, c)) << c.x;
    const float straight = length(mesh->findPath({-8, 0, 0}, {2, 0, 0}));
    EXPECT_LT(straight, 10.1f) << "an open gate is no detour";

    mesh->setGateClosed(0, true);
    EXPECT_TRUE(mesh->gateClosed(0));
    EXPECT_FALSE(onMesh(*mesh, centres[0]));
    EXPECT_FALSE(onMesh(*mesh, {0.0f, 0, 0.5f + s.agentRadius - 0.1f})) << "the radius round it goes too";
    const std::vector<glm::vec3> around = mesh->findPath({-8, 0, 0}, {2, 0, 0});
    ASSERT_FALSE(around.empty());
    EXPECT_GT(length(around), straight + 0.4f);
    EXPECT_LT(glm::distance(around.back(), glm::vec3(2, 0, 0)), 0.05f);
    EXPECT_TRUE(onMesh(*mesh, centres[1])) << "another gate stays open";

    mesh->setGateClosed(1, true);
    EXPECT_FALSE(onMesh(*mesh, centres[1]));
    EXPECT_FALSE(onMesh(*mesh, {7.2f, 0, 0.8f})) << "the big shelf takes the floor it shares";
    EXPECT_TRUE(onMesh(*mesh, {7.5f, 0, 2.6f})) << "the crate's own floor past the shelf";
    mesh->setGateClosed(1, false);
    mesh->setGateClosed(2, true);
    EXPECT_FALSE(onMesh(*mesh, centres[2]));
    EXPECT_TRUE(onMesh(*mesh, centres[1]));

    mesh->openAllGates();
    for (const glm::vec3& c : centres) EXPECT_TRUE(onMesh(*mesh, c)) << c.x;
    EXPECT_FLOAT_EQ(length(mesh->findPath({-8, 0, 0}, {2, 0, 0})), straight);
  }
}

}  // namespace
}  // namespace sf
