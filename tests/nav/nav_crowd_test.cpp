#include "platform/nav/nav_crowd.h"
#include "tests/nav/nav_fixture.h"
#include "tests/support/status.h"

#include <gtest/gtest.h>
#include <glm/geometric.hpp>
#include <glm/vec2.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

namespace sf {
namespace {

using test::buildOrFail;
using test::floorGeometry;
using test::shelf;

constexpr float kDt = 1.0f / 60.0f;

float flatDistance(glm::vec3 a, glm::vec3 b) { return glm::length(glm::vec2(a.x - b.x, a.z - b.z)); }

class NavCrowdTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // 24 x 12 m hall; a wall across the middle leaves a gap only at the far end (z > 4).
    NavGeometry g = floorGeometry(-12, -6, 12, 6, 4);
    g.obstacles.push_back(shelf(0, -1.0f, 0.25f, 5.0f));
    mesh = buildOrFail(g);
    ASSERT_TRUE(mesh);
    Result<NavCrowd> made = NavCrowd::create(mesh);
    ASSERT_TRUE(succeeded(made));
    crowd = std::make_unique<NavCrowd>(std::move(*made));
  }

  NavAgentId add(glm::vec3 at, NavAgentParams p = {}) {
    const Result<NavAgentId> id = crowd->addAgent(at, p);
    EXPECT_TRUE(succeeded(id));
    return id ? *id : NavAgentId{};
  }

  // Steps until the agent reports reached or the time runs out; returns the time taken.
  float runUntilReached(NavAgentId id, float maxSeconds) {
    float t = 0.0f;
    while (t < maxSeconds && !crowd->reached(id)) {
      crowd->update(kDt);
      t += kDt;
    }
    return t;
  }

  std::shared_ptr<const NavMesh> mesh;
  std::unique_ptr<NavCrowd> crowd;
};

TEST_F(NavCrowdTest, WalksInTheOpenAndStopsAtTheDestination) {
  const glm::vec3 from(-10, 0, -4), to(-2, 0, 2);
  NavAgentParams p;
  p.maxSpeed = 3.0f;
  const NavAgentId a = add(from, p);
  ASSERT_TRUE(crowd->setDestination(a, to));
  // Before any update the path is not known yet: it must not look like arrival.
  EXPECT_TRUE(crowd->pathPending(a));
  EXPECT_FALSE(crowd->reached(a));
  EXPECT_NEAR(crowd->remainingDistance(a), flatDistance(from, to), 0.1f);

  crowd->update(kDt);
  EXPECT_FALSE(crowd->pathPending(a));
  EXPECT_NEAR(crowd->remainingDistance(a), flatDistance(from, to), 0.2f);

  float topSpeed = 0.0f;
  float t = 0.0f;
  while (t < 10.0f && !crowd->reached(a)) {
    crowd->update(kDt);
    topSpeed = std::max(topSpeed, crowd->speed(a));
    t += kDt;
  }
  ASSERT_TRUE(crowd->reached(a));
  EXPECT_LT(t, flatDistance(from, to) / p.maxSpeed + 2.0f);
  EXPECT_LE(topSpeed, p.maxSpeed * 1.01f);
  EXPECT_GT(topSpeed, p.maxSpeed * 0.9f);
  EXPECT_LE(flatDistance(crowd->position(a), to), p.stoppingDistance + 0.01f);
  EXPECT_NEAR(crowd->position(a).y, 0.0f, 0.01f) << "feet on the floor, not a voxel above it";

  for (int i = 0; i < 60; ++i) crowd->update(kDt);  // it stays put
  EXPECT_TRUE(crowd->reached(a));
  EXPECT_LT(crowd->speed(a), 0.05f);
  EXPECT_LE(crowd->remainingDistance(a), p.stoppingDistance);
}

TEST_F(NavCrowdTest, PathAroundTheWallIsLongerThanTheStraightLine) {
  const glm::vec3 from(-5, 0, -3), to(5, 0, -3);
  const NavAgentId a = add(from);
  ASSERT_TRUE(crowd->setDestination(a, to));
  crowd->update(kDt);
  for (int i = 0; i < 10 && crowd->pathPending(a); ++i) crowd->update(kDt);
  ASSERT_FALSE(crowd->pathPending(a));
  // Up to the gap beyond z = 4 and back down: about 2 x hypot(5, 7.6).
  const float remaining = crowd->remainingDistance(a);
  EXPECT_GT(remaining, 17.0f);
  EXPECT_LT(remaining, 20.0f);

  float last = remaining;
  float t = 0.0f;
  while (t < 15.0f && !crowd->reached(a)) {
    crowd->update(kDt);
    t += kDt;
    const glm::vec3 p = crowd->position(a);
    ASSERT_FALSE(std::fabs(p.x) < 0.25f && p.z < 4.0f) << "walked through the wall at z " << p.z;
    const float now = crowd->remainingDistance(a);
    ASSERT_LE(now, last + 0.05f) << "remaining distance grew at t " << t;
    last = now;
  }
  EXPECT_TRUE(crowd->reached(a));
}

TEST_F(NavCrowdTest, FollowsAMovingTargetAndReplansOnlyOnRealMoves) {
  NavAgentParams p;
  p.retargetDistance = 0.5f;
  const NavAgentId a = add({-10, 0, -4}, p);
  glm::vec3 target(-8, 0, -4);
  ASSERT_TRUE(crowd->followTarget(a, target));
  ASSERT_EQ(crowd->destination(a), target);

  // Small moves keep the planned point; a real move re-plans.
  ASSERT_TRUE(crowd->followTarget(a, target + glm::vec3(0.3f, 0, 0.2f)));
  EXPECT_EQ(crowd->destination(a), target);
  ASSERT_TRUE(crowd->followTarget(a, target + glm::vec3(0.6f, 0, 0)));
  EXPECT_EQ(crowd->destination(a), target + glm::vec3(0.6f, 0, 0));

  // The target walks up the hall and through the gap past the wall's end.
  float t = 0.0f;
  float worstLag = 0.0f;
  const auto targetAt = [](float time) {
    const float s = 1.5f * time;  // metres along its route
    if (s < 9.0f) return glm::vec3(-8.0f, 0, -4.0f + s);
    return glm::vec3(std::min(-8.0f + (s - 9.0f), 8.0f), 0, 5.0f);
  };
  while (t < 16.0f) {
    target = targetAt(t);
    crowd->followTarget(a, target);
    crowd->update(kDt);
    t += kDt;
    if (t > 2.0f) worstLag = std::max(worstLag, flatDistance(crowd->position(a), target));
  }
  EXPECT_LT(worstLag, 2.0f);
  for (int i = 0; i < 180; ++i) {
    crowd->followTarget(a, target);
    crowd->update(kDt);
  }
  EXPECT_TRUE(crowd->reached(a));
  EXPECT_LT(flatDistance(crowd->position(a), target), p.retargetDistance + p.stoppingDistance);
}

TEST_F(NavCrowdTest, AgentsSwappingPlacesDoNotOverlap) {
  NavAgentParams p;
  p.radius = 0.35f;
  const glm::vec3 left(-10, 0, 0), right(-3, 0, 0);
  const NavAgentId a = add(left, p);
  const NavAgentId b = add(right, p);
  ASSERT_TRUE(crowd->setDestination(a, right));
  ASSERT_TRUE(crowd->setDestination(b, left));
  float closest = 1e9f;
  for (float t = 0.0f; t < 12.0f && !(crowd->reached(a) && crowd->reached(b)); t += kDt) {
    crowd->update(kDt);
    closest = std::min(closest, flatDistance(crowd->position(a), crowd->position(b)));
  }
  EXPECT_TRUE(crowd->reached(a));
  EXPECT_TRUE(crowd->reached(b));
  EXPECT_GE(closest, 2.0f * p.radius * 0.9f);
}

TEST_F(NavCrowdTest, WarpMovesAtOnceAndKeepsTheDestination) {
  const NavAgentId a = add({-10, 0, -4});
  ASSERT_TRUE(crowd->setDestination(a, {-10, 0, 4}));
  for (int i = 0; i < 30; ++i) crowd->update(kDt);

  // Into the wall: it lands on the mesh beside it, not inside.
  ASSERT_TRUE(crowd->warp(a, {0, 0, -2}));
  EXPECT_GE(std::fabs(crowd->position(a).x), 0.25f + mesh->settings().agentRadius - 0.1f);
  EXPECT_EQ(crowd->speed(a), 0.0f);
  EXPECT_EQ(crowd->destination(a), glm::vec3(-10, 0, 4));

  ASSERT_TRUE(crowd->warp(a, {6, 0, -4}));
  EXPECT_LT(flatDistance(crowd->position(a), {6, 0, -4}), 0.01f);
  crowd->update(kDt);
  EXPECT_GT(crowd->remainingDistance(a), 20.0f);  // around the wall from the far side
  runUntilReached(a, 20.0f);
  EXPECT_TRUE(crowd->reached(a));
  EXPECT_FALSE(crowd->warp(a, {100, 0, 100}));
}

TEST_F(NavCrowdTest, MaxSpeedCanChangeWhileWalking) {
  const NavAgentId a = add({-10, 0, -5});
  ASSERT_TRUE(crowd->setDestination(a, {-10, 0, 5}));
  for (int i = 0; i < 60; ++i) crowd->update(kDt);
  ASSERT_GT(crowd->speed(a), 3.0f);
  ASSERT_TRUE(crowd->setMaxSpeed(a, 1.0f));
  EXPECT_EQ(crowd->maxSpeed(a), 1.0f);
  for (int i = 0; i < 60; ++i) crowd->update(kDt);
  EXPECT_NEAR(crowd->speed(a), 1.0f, 0.02f);
  EXPECT_FALSE(crowd->setMaxSpeed(a, -1.0f));
  EXPECT_FALSE(crowd->setMaxSpeed(a, NAN));
}

TEST_F(NavCrowdTest, DestinationsOffTheMeshAndStaleHandlesAreRefused) {
  EXPECT_EQ(crowd->addAgent({0, 0, 50}, {}).error().message(), "no navigation mesh near the position");
  NavAgentParams tooWide;
  tooWide.radius = 2.0f;
  EXPECT_EQ(crowd->addAgent({-10, 0, 0}, tooWide).error().message(),
            "agent radius must be positive and within the crowd's maxAgentRadius");

  const NavAgentId a = add({-10, 0, 0});
  ASSERT_TRUE(crowd->setDestination(a, {-8, 0, 0}));
  EXPECT_FALSE(crowd->setDestination(a, {0, 0, 50}));
  EXPECT_FALSE(crowd->destination(a));
  crowd->update(kDt);
  EXPECT_EQ(crowd->remainingDistance(a), INFINITY);
  EXPECT_FALSE(crowd->reached(a));

  // Just past the floor's edge snaps to it: the agent stops at the edge, still on the mesh.
  ASSERT_TRUE(crowd->setDestination(a, {-13, 0, 0}));
  runUntilReached(a, 5.0f);
  EXPECT_TRUE(crowd->reached(a));
  EXPECT_GT(crowd->position(a).x, -12.0f);

  ASSERT_TRUE(crowd->removeAgent(a));
  EXPECT_FALSE(crowd->removeAgent(a));
  const NavAgentId reuse = add({-10, 0, 0});
  EXPECT_EQ(reuse.slot, a.slot);
  EXPECT_FALSE(crowd->contains(a));
  EXPECT_FALSE(crowd->setDestination(a, {-8, 0, 0}));
  EXPECT_FALSE(crowd->reached(a));
  EXPECT_EQ(crowd->remainingDistance(a), INFINITY);
  EXPECT_EQ(crowd->agentCount(), 1);

  EXPECT_EQ(NavCrowd::create(nullptr).error().message(), "navigation crowd: no mesh");
}

TEST_F(NavCrowdTest, ClearDestinationStopsTheAgent) {
  const NavAgentId a = add({-10, 0, -5});
  ASSERT_TRUE(crowd->setDestination(a, {-10, 0, 5}));
  for (int i = 0; i < 60; ++i) crowd->update(kDt);
  ASSERT_TRUE(crowd->clearDestination(a));
  const glm::vec3 at = crowd->position(a);
  for (int i = 0; i < 120; ++i) crowd->update(kDt);
  EXPECT_LT(crowd->speed(a), 0.01f);
  EXPECT_LT(flatDistance(crowd->position(a), at), 1.5f);
  EXPECT_FALSE(crowd->reached(a));
  EXPECT_FALSE(crowd->destination(a));
}

// Agents that have come to rest stand: out of the update, exactly where they stopped, however
// near others walk by; they walk again when sent on. A walker does not push through one standing
// in its way but goes round it; only one pressed into makes way.
TEST_F(NavCrowdTest, AgentsAtRestStandUntilSentOnOrPressedInto) {
  std::vector<NavAgentId> row;
  std::vector<glm::vec3> places;
  for (int k = 0; k < 5; ++k) {
    places.push_back({-10.0f + 0.7f * float(k), 0, -3});
    row.push_back(add({-10.0f + 0.7f * float(k), 0, -5.5f}));
    ASSERT_TRUE(crowd->setDestination(row.back(), places.back()));
  }
  for (int f = 0; f < 300 && crowd->standingAgents() < 5; ++f) crowd->update(kDt);
  ASSERT_EQ(crowd->standingAgents(), 5);
  std::vector<glm::vec3> stood;
  for (int k = 0; k < 5; ++k) {
    EXPECT_TRUE(crowd->standing(row[size_t(k)]));
    EXPECT_TRUE(crowd->reached(row[size_t(k)]));
    EXPECT_EQ(crowd->speed(row[size_t(k)]), 0.0f);
    EXPECT_LT(flatDistance(crowd->position(row[size_t(k)]), places[size_t(k)]), 0.02f);
    stood.push_back(crowd->position(row[size_t(k)]));
  }

  // Walkers along the row, one of them through a post standing in its way.
  const NavAgentId post = add({-6.5f, 0, -1});
  const NavAgentId passing = add({-11, 0, -2});
  const NavAgentId crossing = add({-10, 0, -1});
  ASSERT_TRUE(crowd->setDestination(passing, {-4, 0, -2}));
  ASSERT_TRUE(crowd->setDestination(crossing, {-3, 0, -1}));
  crowd->update(kDt);
  const glm::vec3 postAt = crowd->position(post);
  ASSERT_TRUE(crowd->standing(post));
  float closest = 1e9f;
  for (int f = 0; f < 600 && !(crowd->reached(passing) && crowd->reached(crossing)); ++f) {
    crowd->update(kDt);
    closest = std::min(closest, flatDistance(crowd->position(crossing), postAt));
    for (int k = 0; k < 5; ++k) ASSERT_EQ(crowd->position(row[size_t(k)]), stood[size_t(k)]) << "frame " << f;
    ASSERT_EQ(crowd->position(post), postAt) << "frame " << f;
  }
  EXPECT_TRUE(crowd->reached(passing));
  EXPECT_TRUE(crowd->reached(crossing));
  EXPECT_GT(closest, 0.5f) << "went round the post";

  // Sent on, one walks; the rest stand on.
  ASSERT_TRUE(crowd->setDestination(row[2], {-8.6f, 0, 2}));
  EXPECT_FALSE(crowd->standing(row[2]));
  for (int f = 0; f < 300 && !crowd->reached(row[2]); ++f) crowd->update(kDt);
  EXPECT_TRUE(crowd->reached(row[2]));
  for (int k : {0, 1, 3, 4}) EXPECT_EQ(crowd->position(row[size_t(k)]), stood[size_t(k)]);

  // One sent to where the post stands presses into it: the post gives way and stays where pushed.
  const NavAgentId presser = add({-6.5f, 0, 1});
  ASSERT_TRUE(crowd->setDestination(presser, postAt));
  bool postWalked = false;
  for (int f = 0; f < 600 && !(crowd->reached(presser) && crowd->standing(post)); ++f) {
    crowd->update(kDt);
    postWalked |= !crowd->standing(post);
  }
  EXPECT_TRUE(postWalked);
  EXPECT_TRUE(crowd->reached(presser));
  EXPECT_TRUE(crowd->standing(post));
  EXPECT_GT(flatDistance(crowd->position(post), postAt), 0.4f);
}

}  // namespace
}  // namespace sf
