#include "platform/nav/nav_world.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/physics.h"
#include "platform/services/data_folder.h"
#include "tests/support/status.h"

namespace sf {
namespace {

constexpr float kDt = 1.f / 60.f;

SceneObject* floorOf(Scene& s, Vec3 at, Vec3 size) {
  SceneObject* o = s.create("floor");
  o->setPosition(at);
  o->add<NavFloor>()->size = size;
  return o;
}

// A pooled character goes out of the scene when switched off: while off it must not stand in
// the crowd (an invisible obstacle at the exit) nor walk on there.
TEST(NavWorld, SwitchedOffAgentsLeaveTheCrowdAndComeBackWhereTheyArePlaced) {
  Engine engine;
  NavWorld& world = installNavigation(engine);
  Scene& s = engine.beginScene("t");
  floorOf(s, {0.f, 0.f, 0.f}, {20.f, 0.f, 20.f});
  SceneObject* a = s.create("a");
  a->setPosition({-6.f, 0.f, 0.f});
  auto* agent = a->add<NavAgent>();
  engine.startScene();

  agent->setDestination({6.f, 0.f, 0.f});
  engine.runFor(0.3, kDt);
  ASSERT_NE(world.crowd(), nullptr);
  EXPECT_EQ(world.crowd()->agentCount(), 1);

  a->setActive(false);
  EXPECT_EQ(world.crowd()->agentCount(), 0) << "an inactive agent still stands in the crowd";

  a->setPosition({3.f, 0.f, -5.f});
  a->setActive(true);
  EXPECT_EQ(world.crowd()->agentCount(), 1);
  engine.runFor(0.1, kDt);
  EXPECT_LT(glm::length(a->position() - Vec3(3.f, 0.f, -5.f)), 0.05f) << "it walks on from where it was placed";

  // A customer switched off sends its agent home and stops it (in its own deactivation hook,
  // after the agent has left): that must not bring it back into the crowd.
  a->setActive(false);
  agent->stop();
  agent->warp({-6.f, 0.f, 0.f});
  agent->setDestination({-6.f, 0.f, 6.f});
  EXPECT_EQ(world.crowd()->agentCount(), 0) << "a switched-off agent was put back in the crowd";
  EXPECT_EQ(a->position(), Vec3(-6.f, 0.f, 0.f));
  EXPECT_EQ(agent->destination(), Vec3(-6.f, 0.f, 6.f));
  a->setActive(true);
  EXPECT_EQ(world.crowd()->agentCount(), 1);
  engine.runFor(4.0, kDt);
  EXPECT_TRUE(agent->hasReached()) << "it walks to where it was sent while switched off";
  EXPECT_LT(glm::length(a->position() - Vec3(-6.f, 0.f, 6.f)), 0.2f);
}

// The old scene's objects go one root after another: that must not rebuild the mesh of what is
// left each time an agent goes, and the next scene walks its own floor.
TEST(NavWorld, ANewSceneWalksItsOwnFloorAndTheOldOneIsNotRebuiltOnTheWayOut) {
  Engine engine;
  NavWorld& world = installNavigation(engine);
  Scene& s = engine.beginScene("one");
  floorOf(s, {0.f, 0.f, 0.f}, {10.f, 0.f, 10.f});
  std::vector<NavAgent*> agents;
  for (int i = 0; i < 3; ++i) {
    floorOf(s, {30.f + 12.f * float(i), 0.f, 0.f}, {10.f, 0.f, 10.f});
    SceneObject* a = s.create("agent");
    a->setPosition({float(i) - 1.f, 0.f, 0.f});
    agents.push_back(a->add<NavAgent>());
  }
  engine.startScene();
  for (NavAgent* a : agents) a->setDestination({2.f, 0.f, 3.f});
  engine.runFor(0.2, kDt);
  ASSERT_NE(world.mesh(), nullptr);
  ASSERT_EQ(world.crowd()->agentCount(), 3);
  const auto before = world.generation();

  Scene& next = engine.beginScene("two");
  floorOf(next, {100.f, 0.f, 100.f}, {8.f, 0.f, 8.f});
  SceneObject* b = next.create("b");
  b->setPosition({100.f, 0.f, 100.f});
  auto* agent = b->add<NavAgent>();
  engine.startScene();
  EXPECT_LE(world.generation(), before + 1) << "the mesh was rebuilt while the old scene went";

  agent->setDestination({102.f, 0.f, 102.f});
  engine.runFor(3.0, kDt);
  ASSERT_NE(world.mesh(), nullptr);
  EXPECT_GT(world.mesh()->boundsMin().x, 90.f) << "the mesh is still the old scene's";
  EXPECT_TRUE(agent->hasReached());
  EXPECT_EQ(world.crowd()->agentCount(), 1);
}

// The mesh is built while a scene loads, so the first customer of a big mall does not stall a
// frame: it is there before the first frame, and the first walk builds nothing more.
TEST(NavWorld, TheMeshIsBuiltWhileTheSceneLoads) {
  Engine engine;
  NavWorld& world = installNavigation(engine);
  engine.registerScene("mall", [] {
    return std::make_unique<FunctionSceneSource>([](Scene& s) {
      floorOf(s, {0.f, 0.f, 0.f}, {20.f, 0.f, 20.f});
      SceneObject* a = s.create("shopper");
      a->setPosition({-6.f, 0.f, 0.f});
      a->add<NavAgent>();
      a->setActive(false);  // pooled: comes out later
    });
  });
  ASSERT_TRUE(succeeded(engine.loadScene("mall")));
  EXPECT_NE(world.builtCrowd(), nullptr) << "no mesh yet when the scene has loaded";
  const auto generation = world.generation();
  SceneObject* a = engine.scene()->find("shopper");
  a->setActive(true);
  a->get<NavAgent>()->setDestination({6.f, 0.f, 0.f});
  engine.runFor(0.5, kDt);
  EXPECT_EQ(world.generation(), generation);
  EXPECT_EQ(world.crowd()->agentCount(), 1);

  // A scene without floors builds nothing and logs no error.
  engine.registerScene("bare", [] { return std::make_unique<FunctionSceneSource>([](Scene& s) { s.create("x"); }); });
  LogCapture cap;
  ASSERT_TRUE(succeeded(engine.loadScene("bare")));
  EXPECT_EQ(world.builtCrowd(), nullptr);
  EXPECT_EQ(world.crowd(), nullptr);
  EXPECT_TRUE(cap.errors().empty());
}

// The crowd is made for the agents the scene has; more made in play make it grow, and every
// agent goes on walking.
TEST(NavWorld, TheCrowdGrowsForAgentsMadeInPlay) {
  Engine engine;
  NavWorld& world = installNavigation(engine);
  Scene& s = engine.beginScene("t");
  floorOf(s, {0.f, 0.f, 0.f}, {40.f, 0.f, 40.f});
  s.create("first")->add<NavAgent>();
  engine.startScene();
  ASSERT_NE(world.builtCrowd(), nullptr);
  const int made = world.builtCrowd()->capacity();
  EXPECT_LT(made, 64) << "a crowd of a few agents needs no room for hundreds";
  std::vector<NavAgent*> agents;
  for (int i = 0; i < 2 * made; ++i) {
    SceneObject* o = engine.create("extra");
    o->setPosition({-15.f + float(i % 10) * 3.f, 0.f, -15.f + float(i / 10) * 3.f});
    agents.push_back(o->add<NavAgent>());
    agents.back()->setDestination(o->position() + Vec3(1.f, 0.f, 1.f));
  }
  engine.runFor(3.0, kDt);
  EXPECT_GE(world.crowd()->capacity(), 2 * made + 1);
  EXPECT_EQ(world.crowd()->agentCount(), 2 * made + 1);
  for (NavAgent* a : agents) EXPECT_TRUE(a->hasReached()) << a->object().position().x;
}

// A fixture switched off when the scene starts (a counter not yet bought) is floor, so walkers
// and agents pass where it will stand; switched on, its footprint leaves the floor at once,
// without building the mesh again, and an agent on its way there goes round it. The same floor
// loaded again starts with the fixture's gate open.
TEST(NavWorld, AFixtureSwitchedOffIsFloorUntilItIsSwitchedOn) {
  Engine engine;
  NavWorld& world = installNavigation(engine);
  auto load = [&] {
    Scene& s = engine.beginScene("t");
    floorOf(s, {0.f, 0.f, 0.f}, {20.f, 0.f, 8.f});
    SceneObject* desk = s.create("desk");
    desk->setPosition({0.f, 0.f, 0.f});
    Collider* c = desk->add<Collider>();
    c->center = {0.f, 0.5f, 0.f};
    c->size = {1.f, 1.f, 6.f};
    desk->setActive(false);
    engine.startScene();
    return desk;
  };
  SceneObject* desk = load();
  ASSERT_NE(world.mesh(), nullptr);
  EXPECT_EQ(world.mesh()->gateCount(), 1u);
  EXPECT_EQ(world.nearestWalkable({0.f, 0.f, 0.f}), Vec3(0.f, 0.f, 0.f));
  const auto built = world.generation();

  desk->setActive(true);
  EXPECT_EQ(world.gatesClosed(), 1u);
  EXPECT_FALSE(world.nearestWalkable({0.f, 0.f, 0.f}));
  const std::optional<Vec3> beside = world.nearestWalkable({0.7f, 0.f, 0.f});
  ASSERT_TRUE(beside);
  EXPECT_GT(beside->x, 0.7f) << "the radius round it goes too";
  EXPECT_EQ(world.nearestWalkable({1.f, 0.f, 0.f}), Vec3(1.f, 0.f, 0.f));
  SceneObject* a = engine.scene()->create("a");
  a->setPosition({-6.f, 0.f, 0.f});
  auto* agent = a->add<NavAgent>();
  agent->setDestination({6.f, 0.f, 0.f});
  float nearest = 10.f;
  for (int i = 0; i < 60 * 8 && !agent->hasReached(); ++i) {
    engine.frame(kDt);
    nearest = std::min(nearest, std::fabs(a->position().z) < 3.f ? std::fabs(a->position().x) : 10.f);
  }
  EXPECT_TRUE(agent->hasReached());
  EXPECT_GT(nearest, 0.7f) << "it walked through the desk";
  EXPECT_EQ(world.generation(), built) << "the mesh was built again";

  desk->setActive(false);
  EXPECT_EQ(world.gatesClosed(), 0u);
  EXPECT_TRUE(world.nearestWalkable({0.f, 0.f, 0.f}));
  desk->setActive(true);
  load();
  EXPECT_EQ(world.gatesClosed(), 0u) << "the next scene took the gate closed";
  EXPECT_EQ(world.nearestWalkable({0.f, 0.f, 0.f}), Vec3(0.f, 0.f, 0.f));
}

// The floors' maxAgents is the most the crowd grows to; who finds it full stays where it is, and
// says so once. A limit past what a crowd can number stops the crowd with a line that says why.
TEST(NavWorld, TheFloorsLimitTheCrowd) {
  for (const int limit : {20, 70000}) {
    LogCapture cap;
    Engine engine;
    NavWorld& world = installNavigation(engine);
    Scene& s = engine.beginScene("t");
    floorOf(s, {0.f, 0.f, 0.f}, {40.f, 0.f, 40.f})->get<NavFloor>()->maxAgents = limit;
    engine.startScene();
    std::vector<NavAgent*> agents;
    for (int i = 0; i < 30; ++i) {
      SceneObject* o = engine.create("extra");
      o->setPosition({-15.f + float(i % 10) * 3.f, 0.f, -15.f + float(i / 10) * 3.f});
      agents.push_back(o->add<NavAgent>());
      agents.back()->setDestination(o->position() + Vec3(1.f, 0.f, 1.f));
    }
    engine.runFor(3.0, kDt);
    if (limit > kMostCrowdAgents) {
      EXPECT_EQ(world.crowd(), nullptr);
      EXPECT_TRUE(cap.contains("Navigation crowd not made: a floor's maxAgents is 70000, at most 65535"));
      continue;
    }
    ASSERT_NE(world.crowd(), nullptr);
    EXPECT_EQ(world.crowd()->capacity(), 20);
    EXPECT_EQ(world.crowd()->agentCount(), 20);
    int reached = 0;
    for (NavAgent* a : agents) reached += a->hasReached();
    EXPECT_EQ(reached, 20);
    const auto errors = cap.errors();
    EXPECT_EQ(std::count_if(errors.begin(), errors.end(),
                            [](const std::string& e) { return e.ends_with("not placed on the floor: the crowd is full"); }),
              10)
        << "once for each agent left out";
  }
}

// The mesh is kept in the cache folder for the next launch: a launch on the same floor reads it
// (the same mesh), a damaged entry is built again and replaced, and another floor is built.
TEST(NavWorld, KeepsTheMeshForTheNextLaunchAndBuildsAgainWhatItCannotUse) {
  const std::string dir = (std::filesystem::temp_directory_path() / ("sf-navcache-" + std::to_string(::getpid()))).string();
  std::filesystem::remove_all(dir);
  auto launch = [&](Vec3 floorSize) {
    LogCapture log;
    Engine engine;
    engine.setService<CacheFolder>(std::make_shared<CacheFolder>(dir));
    NavWorld& world = installNavigation(engine);
    Scene& s = engine.beginScene("t");
    floorOf(s, {0.f, 0.f, 0.f}, floorSize);
    engine.startScene();
    const NavMesh* m = world.mesh();
    EXPECT_NE(m, nullptr);
    const std::vector<std::uint8_t> bytes = m ? std::vector<std::uint8_t>(m->data().begin(), m->data().end())
                                              : std::vector<std::uint8_t>{};
    return std::pair{bytes, log.texts()};
  };
  auto said = [](const std::vector<std::string>& lines, std::string_view what) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(what) != std::string::npos; });
  };
  const auto [first, firstLog] = launch({12.f, 0.f, 8.f});
  EXPECT_TRUE(said(firstLog, "navigation mesh built and kept in"));
  std::vector<std::filesystem::path> entries;
  for (const auto& f : std::filesystem::directory_iterator(dir)) entries.push_back(f.path());
  ASSERT_EQ(entries.size(), 1u);

  const auto [again, againLog] = launch({12.f, 0.f, 8.f});
  EXPECT_TRUE(said(againLog, "navigation mesh read from")) << "the next launch builds again";
  EXPECT_EQ(again, first);

  std::filesystem::resize_file(entries[0], std::filesystem::file_size(entries[0]) - 3);
  const auto [damaged, damagedLog] = launch({12.f, 0.f, 8.f});
  EXPECT_TRUE(said(damagedLog, "is damaged: built again"));
  EXPECT_EQ(damaged, first);
  EXPECT_TRUE(said(launch({12.f, 0.f, 8.f}).second, "navigation mesh read from")) << "the entry was not replaced";

  const auto [other, otherLog] = launch({6.f, 0.f, 6.f});
  EXPECT_TRUE(said(otherLog, "navigation mesh built and kept in"));
  EXPECT_NE(other, first);
  std::filesystem::remove_all(dir);
}


// A hall 20 x 14 m with a locked fixture at its middle (switched off: floor until it opens),
// `length` m long across the way; with `wallTo`, a wall across the hall from the south side up
// to z = wallTo, its doorway where the fixture stands.
SceneObject* hallWithAFixture(Engine& engine, float length, std::optional<float> wallTo) {
  Scene& s = engine.beginScene("t");
  floorOf(s, {0.f, 0.f, 0.f}, {20.f, 0.f, 14.f});
  if (wallTo)
    for (auto [z0, z1] : {std::pair{-7.f, -1.f}, std::pair{1.f, *wallTo}}) {
      Collider* c = s.create("wall")->add<Collider>();
      c->center = {0.f, 0.5f, (z0 + z1) / 2};
      c->size = {0.4f, 1.f, z1 - z0};
    }
  SceneObject* desk = s.create("desk");
  Collider* c = desk->add<Collider>();
  c->center = {0.f, 0.5f, 0.f};
  c->size = {1.f, 1.f, length};
  desk->setActive(false);
  engine.startScene();
  return desk;
}

NavAgent* walkerAcross(Engine& engine) {
  SceneObject* a = engine.scene()->create("a");
  a->setPosition({-8.f, 0.f, 0.f});
  auto* agent = a->add<NavAgent>();
  agent->setDestination({8.f, 0.f, 0.f});
  return agent;
}

// A fixture that opens while a walker is on its way closes the floor it stood on: the walker's
// way through there is gone, and it goes round, near the hole or the long way through the far
// end of a wall. One that stopped short of a way a fixture blocked walks on once it is gone.
TEST(NavWorld, WalkersGoRoundAFixtureThatOpensOnTheirWayAndOnWhenItGoes) {
  struct Case {
    bool wall;  // or the fixture alone in the hall
    float closeAt;
  };
  for (const Case& k : {Case{false, -4.f}, Case{false, -1.f}, Case{true, -6.f}, Case{true, -3.f}, Case{true, -1.5f}}) {
    SCOPED_TRACE(std::string(k.wall ? "walled" : "open") + " hall, fixture opening with the walker past x " +
                 std::to_string(k.closeAt));
    Engine engine;
    NavWorld& world = installNavigation(engine);
    SceneObject* desk = k.wall ? hallWithAFixture(engine, 2.f, 5.f) : hallWithAFixture(engine, 6.f, std::nullopt);
    NavAgent* agent = walkerAcross(engine);
    for (int i = 0; i < 60 * 30 && !agent->hasReached(); ++i) {
      if (!desk->activeSelf() && agent->object().position().x > k.closeAt) desk->setActive(true);
      engine.frame(kDt);
    }
    EXPECT_EQ(world.gatesClosed(), 1u);
    EXPECT_TRUE(agent->hasReached()) << "stopped at " << agent->object().position().x << ", "
                                     << agent->object().position().z;
  }

  // The doorway is the only way: the walker stands as near as it gets until the fixture goes.
  Engine engine;
  installNavigation(engine);
  SceneObject* desk = hallWithAFixture(engine, 2.f, 7.f);
  desk->setActive(true);
  NavAgent* agent = walkerAcross(engine);
  for (int i = 0; i < 60 * 10; ++i) engine.frame(kDt);
  ASSERT_FALSE(agent->hasReached());
  EXPECT_LT(agent->object().position().x, 0.f) << "it walked through the desk";
  desk->setActive(false);
  for (int i = 0; i < 60 * 10 && !agent->hasReached(); ++i) engine.frame(kDt);
  EXPECT_TRUE(agent->hasReached()) << "stopped at " << agent->object().position().x << ", "
                                   << agent->object().position().z;
}
}  // namespace
}  // namespace sf
