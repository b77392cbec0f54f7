/*
 * Checks trigger events and overlap tests of box, sphere and capsule colliders. The trigger tests
 * move, turn, scale, disable or destroy objects around a pad at the origin, run physics steps
 * through the engine's frame, and read what a recording component logged. The shape tests ask
 * colliders directly for overlap without a step, first from a table and then against a sampled
 * distance. The last test counts how many pair tests a crowded scene costs.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/engine/engine.h"

using namespace sf;

namespace {

// Records the trigger callbacks its object receives. Enters and leaves are logged in order with
// the other object's name, while stays are only counted, since they come every step.
class Contacts : public Component {
  SF_COMPONENT(Contacts)
 public:
  std::vector<std::string> log;
  int stays = 0;
  void onTriggerEnter(Collider& o) override { log.push_back("enter " + o.object().name); }
  void onTriggerStay(Collider&) override { ++stays; }
  void onTriggerLeave(Collider& o) override { log.push_back("leave " + o.object().name); }
};

struct TriggerTest : ::testing::Test {
  Engine engine;
  SceneObject* pad = nullptr;
  SceneObject* player = nullptr;
  Contacts* padC = nullptr;
  Contacts* playerC = nullptr;

  // The pad's box reaches from -1 to 1 in x and z. The player's capsule, 0.4 in radius, starts at
  // x = 10, so no pair exists until a test moves something.
  void SetUp() override {
    Scene& s = engine.beginScene("t");
    pad = s.create("pad");
    auto* box = pad->add<Collider>();
    box->isTrigger = true;
    box->size = {2, 1, 2};
    padC = pad->add<Contacts>();
    player = s.create("Player");
    player->setPosition({10, 0, 0});
    auto* cap = player->add<Collider>();
    cap->shape = ColliderShape::capsule;
    cap->radius = 0.4f;
    cap->height = 1.8f;
    playerC = player->add<Contacts>();
    engine.startScene();
  }
  // A frame exactly one physics step long, so that stays can be counted per call.
  void step() { engine.frame(Engine::kPhysicsStep); }
};

TEST_F(TriggerTest, EnterThenStayEveryStepThenLeaveOnSeparation) {
  step();
  EXPECT_TRUE(padC->log.empty());
  player->setPosition({1.2f, 0, 0});  // capsule reaches into the box
  step();
  EXPECT_EQ(padC->log, (std::vector<std::string>{"enter Player"}));
  EXPECT_EQ(playerC->log, (std::vector<std::string>{"enter pad"}));
  // The step that reports the enter does not also count as a stay.
  EXPECT_EQ(padC->stays, 0);
  for (int i = 0; i < 5; ++i) step();
  EXPECT_EQ(padC->stays, 5);
  EXPECT_EQ(playerC->stays, 5);
  // The near side is now at 1.5 - 0.4 = 1.1, past the box's edge at 1; at 1.2 it was at 0.8.
  player->setPosition({1.5f, 0, 0});
  step();
  EXPECT_EQ(padC->log.back(), "leave Player");
  EXPECT_EQ(playerC->log.back(), "leave pad");
  EXPECT_EQ(padC->stays, 5);
}

TEST_F(TriggerTest, DeactivationSendsLeaveToBothSidesAtOnce) {
  player->setPosition({0, 0, 0});
  step();
  ASSERT_EQ(padC->log.size(), 1u);
  // The leave is expected before any further step, and the step after it must not send a second
  // one, hence the log size of 2.
  player->setActive(false);
  EXPECT_EQ(padC->log.back(), "leave Player");
  EXPECT_EQ(playerC->log.back(), "leave pad");
  step();
  EXPECT_EQ(padC->log.size(), 2u);
  // The player never moved, so the overlap is still there and counts as a new enter.
  player->setActive(true);
  step();
  EXPECT_EQ(padC->log.back(), "enter Player");
}

TEST_F(TriggerTest, DestroyingAParentSendsLeave) {
  SceneObject* holder = engine.create("holder");
  SceneObject* child = engine.create("child", holder);
  child->add<Collider>()->radius = 0.5f;
  child->get<Collider>()->shape = ColliderShape::sphere;
  step();
  EXPECT_EQ(padC->log.back(), "enter child");
  // Only the parent is named, yet the child's collider must end its pair before destroy returns.
  // The step that follows runs with that collider gone.
  engine.destroy(holder);
  EXPECT_EQ(padC->log.back(), "leave child");
  step();
}

// A collider learns of its moves through its object: one that rides on a moving parent, one
// carried across many grid cells in one step and one whose volume grows past the grid all
// meet what they now overlap.
TEST_F(TriggerTest, CollidersFollowMovesOfTheirParentsAndGrow) {
  SceneObject* cart = engine.create("cart");
  cart->setPosition({40, 0, 0});
  SceneObject* rider = engine.create("rider", cart);
  auto* c = rider->add<Collider>();
  c->shape = ColliderShape::sphere;
  c->radius = 0.3f;
  step();
  EXPECT_TRUE(padC->log.empty());
  // The rider has no offset of its own, so moving the cart puts its ball at x = 0.5, inside the
  // pad.
  cart->setPosition({0.5f, 0, 0});
  step();
  EXPECT_EQ(padC->log, (std::vector<std::string>{"enter rider"}));
  cart->setPosition({-60, 0, 0});
  step();
  EXPECT_EQ(padC->log.back(), "leave rider");
  // Far off and huge: it reaches over the whole floor, so it is in no grid cell but found.
  SceneObject* dome = engine.create("dome");
  dome->setPosition({300, 0, 0});
  auto* big = dome->add<Collider>();
  big->size = {2, 2, 2};
  step();
  // Scaled by 400, the 2 m box is 800 m wide and spans x from -100 to 700, which covers the pad
  // though its centre stays at 300.
  dome->setLocalScale({400, 1, 400});
  step();
  EXPECT_EQ(padC->log.back(), "enter dome");
}

// A turn that leaves a volume as it was (a ball turning about its centre) keeps its pairs
// without a look; one that swings a volume off the pad ends the pair.
TEST_F(TriggerTest, TurnsKeepPairsOnlyWhileTheVolumeStays) {
  SceneObject* ball = engine.create("ball");
  ball->setPosition({0.5f, 0, 0});
  auto* c = ball->add<Collider>();
  c->shape = ColliderShape::sphere;
  c->radius = 0.3f;
  SceneObject* bar = engine.create("bar");
  bar->setPosition({3, 0, 0});
  // Centred at x = 3 and 5 long, it starts at x = 0.5, inside the pad's edge at 1. Turned by 90
  // degrees it spans only 2.9 to 3.1 in x and is clear.
  bar->add<Collider>()->size = {5, 0.2f, 0.2f};  // reaches back over the pad's edge
  step();
  ASSERT_EQ(padC->log, (std::vector<std::string>{"enter ball", "enter bar"}));
  const int stays = padC->stays;
  for (int i = 1; i <= 4; ++i) {
    ball->setLocalEuler({0, 30.f * i, 0});
    step();
  }
  EXPECT_EQ(padC->log.size(), 2u);
  // Four steps with two lasting pairs, the ball's and the bar's, give 8 more stays.
  EXPECT_EQ(padC->stays, stays + 8);
  bar->setLocalEuler({0, 90, 0});
  step();
  EXPECT_EQ(padC->log.back(), "leave bar");
  bar->setLocalEuler({0, 0, 0});
  step();
  EXPECT_EQ(padC->log.back(), "enter bar");
}

TEST_F(TriggerTest, SolidPairsWithoutATriggerAreIgnored) {
  // The player is placed right on the pad, so only the missing trigger flag can keep the log
  // empty.
  pad->get<Collider>()->isTrigger = false;
  player->setPosition({0, 0, 0});
  step();
  EXPECT_TRUE(padC->log.empty());
}

// One placement of two shapes: `a` stays unturned at the origin, while offset and euler apply to
// `b`.
struct ShapeCase {
  const char* what;
  ColliderShape a;
  ColliderShape b;
  Vec3 offset;
  Vec3 euler;
  bool overlap;
};

class ShapeOverlap : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(ShapeOverlap, Narrowphase) {
  const ShapeCase c = GetParam();
  Engine engine;
  Scene& s = engine.beginScene("t");
  // Sets every dimension whatever the shape. The height of 3 includes the round ends, so a capsule
  // reaches 1.5 along its axis and 0.5 to the side.
  auto make = [&](const char* n, ColliderShape sh) {
    auto* col = s.create(n)->add<Collider>();
    col->shape = sh;
    col->size = {2, 2, 2};
    col->radius = 0.5f;
    col->height = 3.f;
    return col;
  };
  Collider* a = make("a", c.a);
  Collider* b = make("b", c.b);
  b->object().setPosition(c.offset);
  b->object().setEuler(c.euler);
  engine.startScene();
  // Asked from both sides, because the answer must not depend on which collider is the receiver.
  EXPECT_EQ(a->overlaps(*b), c.overlap) << c.what;
  EXPECT_EQ(b->overlaps(*a), c.overlap) << c.what;
}

using S = ColliderShape;
// Offsets lie just either side of touching. A box turned by 45 degrees reaches 1.414 instead of 1,
// so contact ends at 2.414, between 2.3 and 2.5. The sphere at (1.4, 1.4) is 0.566 from the box's
// corner, more than its radius of 0.5, although their axis-aligned bounds overlap. The lying
// capsule reaches 1.5 towards the upright one's 0.5, so 1.9 touches.
INSTANTIATE_TEST_SUITE_P(
    Pairs, ShapeOverlap,
    ::testing::Values(ShapeCase{"boxes touching", S::box, S::box, {1.9f, 0, 0}, {0, 0, 0}, true},
                      ShapeCase{"boxes apart", S::box, S::box, {2.1f, 0, 0}, {0, 0, 0}, false},
                      ShapeCase{"rotated box corner reaches", S::box, S::box, {2.3f, 0, 0}, {0, 45, 0}, true},
                      ShapeCase{"rotated box corner misses", S::box, S::box, {2.5f, 0, 0}, {0, 45, 0}, false},
                      ShapeCase{"sphere at box corner gap", S::box, S::sphere, {1.4f, 1.4f, 0}, {0, 0, 0}, false},
                      ShapeCase{"sphere on box face", S::box, S::sphere, {1.4f, 0, 0}, {0, 0, 0}, true},
                      ShapeCase{"spheres", S::sphere, S::sphere, {0.99f, 0, 0}, {0, 0, 0}, true},
                      ShapeCase{"spheres apart", S::sphere, S::sphere, {1.01f, 0, 0}, {0, 0, 0}, false},
                      ShapeCase{"capsule end over sphere", S::capsule, S::sphere, {0, 1.9f, 0}, {0, 0, 0}, true},
                      ShapeCase{"capsule beside sphere", S::capsule, S::sphere, {1.1f, 0, 0}, {0, 0, 0}, false},
                      ShapeCase{"lying capsule reaches", S::capsule, S::capsule, {1.9f, 0, 0}, {0, 0, 90}, true},
                      ShapeCase{"capsule by box", S::box, S::capsule, {1.45f, 0, 0}, {0, 0, 0}, true},
                      ShapeCase{"capsule clear of box", S::box, S::capsule, {1.55f, 0, 0}, {0, 0, 0}, false}));

// A capsule against a turned box, checked against a brute-force walk along the capsule's
// segment; placements within a millimetre of touching are left out.
TEST(Narrowphase, CapsuleAgainstTurnedBoxAgreesWithSampling) {
  Engine engine;
  Scene& s = engine.beginScene("t");
  auto* box = s.create("box")->add<Collider>();
  auto* cap = s.create("cap")->add<Collider>();
  cap->shape = ColliderShape::capsule;
  engine.startScene();
  Random rng(11);
  int near = 0, far = 0;
  for (int n = 0; n < 3000; ++n) {
    box->size = {rng.range(0.2f, 3.f), rng.range(0.2f, 3.f), rng.range(0.2f, 3.f)};
    box->object().setEuler({rng.range(-180.f, 180.f), rng.range(-180.f, 180.f), rng.range(-180.f, 180.f)});
    box->object().setPosition({rng.range(-2.f, 2.f), rng.range(-2.f, 2.f), rng.range(-2.f, 2.f)});
    cap->radius = rng.range(0.05f, 0.8f);
    cap->height = rng.range(0.2f, 4.f);
    // The value also indexes a Vec3 below, so it has to stay within 0 to 2.
    cap->axis = rng.range(0, 3);
    cap->object().setEuler({rng.range(-180.f, 180.f), rng.range(-180.f, 180.f), 0.f});
    cap->object().setPosition({rng.range(-2.f, 2.f), rng.range(-2.f, 2.f), rng.range(-2.f, 2.f)});
    const SceneObject& bo = box->object();
    const SceneObject& co = cap->object();
    Vec3 axis(0.f);
    axis[cap->axis] = 1.f;
    // Half the length of the capsule's inner segment. Height 4 and radius 0.5 give 1.5; a height
    // below twice the radius gives 0, which leaves a ball.
    const float half = std::max(0.f, cap->height * 0.5f - cap->radius);
    const Vec3 p0 = co.position() - co.rotation() * axis * half, p1 = co.position() + co.rotation() * axis * half;
    float best = 1e9f;
    // The segment is at most 3.9 long, so samples lie under 1 mm apart and the smallest distance
    // is off by less than half of that, within the margin skipped below.
    for (int k = 0; k <= 4000; ++k) {
      // Turned into the box's own frame, the point can be compared with the half sizes axis by
      // axis. What sticks out on each axis forms a vector whose length is the distance to the box,
      // and it is 0 for a point inside.
      const Vec3 local = glm::inverse(bo.rotation()) * (glm::mix(p0, p1, float(k) / 4000) - bo.position());
      const Vec3 out = glm::max(glm::abs(local) - box->size * 0.5f, Vec3(0.f));
      best = std::min(best, glm::length(out));
    }
    if (std::abs(best - cap->radius) < 1e-3f) continue;
    const bool touching = best < cap->radius;
    (touching ? near : far)++;
    ASSERT_EQ(box->overlaps(*cap), touching) << "case " << n << ": gap " << best - cap->radius;
    ASSERT_EQ(cap->overlaps(*box), touching) << "case " << n;
  }
  // Both outcomes must occur often, or an overlap test with one constant answer could pass.
  EXPECT_GT(near, 300);
  EXPECT_GT(far, 300);
}

TEST(BroadPhase, ManyCollidersFindOnlyRealPairs) {
  Engine engine;
  Scene& s = engine.beginScene("t");
  // A row of solid spheres 3 m apart, and one trigger box over the third one.
  for (int i = 0; i < 200; ++i) {
    auto* c = s.create("s" + std::to_string(i))->add<Collider>();
    c->shape = ColliderShape::sphere;
    c->object().setPosition({i * 3.f, 0, 0});
  }
  SceneObject* trig = s.create("trig");
  trig->setPosition({6, 0, 0});
  auto* t = trig->add<Collider>();
  t->isTrigger = true;
  auto* contacts = trig->add<Contacts>();
  engine.startScene();
  engine.frame(Engine::kPhysicsStep);
  EXPECT_EQ(contacts->log, (std::vector<std::string>{"enter s2"}));
  // Testing the trigger against each sphere would take 200 tests; only those near it should be
  // looked at.
  EXPECT_LT(engine.physics().lastTests(), 5u);
  // Sphere 100 sits at x = 300. One step has to end the old pair and start the new one, with the
  // leave logged first.
  trig->setPosition({300, 0, 0});
  engine.frame(Engine::kPhysicsStep);
  EXPECT_EQ(contacts->log, (std::vector<std::string>{"enter s2", "leave s2", "enter s100"}));
}

}  // namespace
