/*
 * Steps characters through small scenes and checks where they end up. A CharacterMotor moves by a
 * given direction or by the input service and is held up by solid colliders; a NavAgent walks to
 * an object or a point, by itself or through a motion provider set on the engine. Both write to an
 * Animator when there is one, so its values are checked along with the positions. Distances follow
 * from speed times the simulated time.
 */
#include <gtest/gtest.h>

#include "platform/engine/engine.h"
#include "platform/services/animator.h"
#include "platform/services/character_motor.h"
#include "platform/services/input.h"
#include "platform/services/nav_agent.h"

using namespace sf;

namespace {

constexpr float kDt = 1.f / 60.f;

// The position is the centre of the box: z 3 with a depth of 1 covers 2.5 to 3.5.
Collider* wall(Scene& s, Vec3 at, Vec3 size, bool trigger = false) {
  SceneObject* o = s.create("wall");
  o->setPosition(at);
  auto* c = o->add<Collider>();
  c->size = size;
  c->isTrigger = trigger;
  return c;
}

}  // namespace

TEST(CharacterMotor, SolidCollidersBlockItTriggersDoNot) {
  Engine engine;
  Scene& s = engine.beginScene("t");
  wall(s, {0.f, 1.f, 3.f}, {10.f, 2.f, 1.f});        // solid across the way at z 2.5..3.5
  wall(s, {0.f, 1.f, 1.f}, {10.f, 2.f, 0.5f}, true);  // a trigger volume before it
  SceneObject* player = s.create("player");
  player->add<Collider>()->isTrigger = true;          // its own volume never blocks it
  auto* motor = player->add<CharacterMotor>();
  auto* anim = player->add<Animator>();
  // Turned off so that the direction comes from setInput and not from the input service.
  motor->readInput = false;
  motor->speed = 4.f;
  engine.startScene();

  motor->setInput({0.f, 0.f, 1.f});
  // Two seconds at speed 4 would cover 8 units, far beyond the wall, so the end position is
  // decided by the collision.
  engine.runFor(2.0, kDt);
  const Vec3 p = player->position();
  EXPECT_GT(p.z, 2.f) << "walked through the trigger";
  // The position is the motor's centre, which stops one radius short of the wall's face.
  EXPECT_LE(p.z + motor->radius, 2.5f + 1e-3f) << "stopped at the wall";
  EXPECT_TRUE(motor->blocked());
  EXPECT_GT(glm::dot(player->forward(), Vec3(0, 0, 1)), 0.99f);
  EXPECT_GT(anim->getFloat("Forward"), 0.9f);

  // Pushing diagonally into the wall slides along it.
  motor->setInput(glm::normalize(Vec3(1.f, 0.f, 1.f)));
  const float z = player->position().z;
  engine.runFor(0.5, kDt);
  // The sideways share of speed 4 is about 2.8, or 1.4 units in half a second.
  EXPECT_GT(player->position().x, 1.f);
  EXPECT_NEAR(player->position().z, z, 0.05f);

  // Faster with the speed factor, never below the floor.
  motor->setInput({-1.f, 0.f, 0.f});
  // Also takes the player away from the wall, back to z 0, so that the walk to the side is free.
  player->setPosition({0.f, -3.f, 0.f});
  motor->speedIncrease = 2.f;
  engine.runFor(0.5, kDt);
  EXPECT_EQ(player->position().y, motor->floorHeight);
  // Speed 4 times the factor 2 for 0.5 s gives 4 units.
  EXPECT_NEAR(player->position().x, -4.f, 0.1f);
}

// At a fast game speed a frame is a third of a second and a step 1.5 m: the motor still walks
// up to the wall instead of standing a step short of it, also when the direction carries a
// trace of sideways input (which once passed for a slide along the wall).
TEST(CharacterMotor, LongFramesStillBringItUpToTheWall) {
  for (const float sideways : {0.f, 2e-5f}) {
    Engine engine;
    Scene& s = engine.beginScene("t");
    wall(s, {0.f, 1.f, 3.f}, {10.f, 2.f, 1.f});  // its near face at z 2.5
    SceneObject* player = s.create("player");
    auto* motor = player->add<CharacterMotor>();
    motor->readInput = false;
    motor->speed = 4.5f;
    engine.startScene();
    engine.setSpeed(100);
    motor->setInput({sideways, 0.f, 1.f});
    engine.frames(10, kDt);
    // Whole steps of 1.5 would reach z 1.5 and then be refused at 3, so the motor has to take the
    // part of a step that still fits.
    EXPECT_NEAR(player->position().z + motor->radius, 2.5f, 0.05f) << "sideways " << sideways;
    EXPECT_NEAR(player->position().x, 0.f, 1e-3f);
    EXPECT_TRUE(motor->blocked());
  }
}

TEST(CharacterMotor, ReadsTheInputService) {
  Engine engine;
  auto input = std::make_shared<Input>(engine);
  engine.setService<Input>(input);
  Scene& s = engine.beginScene("t");
  auto* motor = s.create("player")->add<CharacterMotor>();
  engine.startScene();
  input->press(Key::d);
  engine.runFor(0.5, kDt);
  // Half a second of the D key gives 2 units along +x at the motor's default speed.
  EXPECT_NEAR(motor->object().position().x, 2.f, 0.1f);
}

TEST(NavAgent, WalksToItsTargetAndReportsReaching) {
  Engine engine;
  Scene& s = engine.beginScene("t");
  SceneObject* spot = s.create("spot");
  // 6 and 8 along the axes make a straight distance of 10.
  spot->setPosition({6.f, 0.f, 8.f});
  SceneObject* customer = s.create("customer");
  auto* agent = customer->add<NavAgent>();
  agent->maxSpeed = 2.f;
  // The animator sits on a child of the customer, and the speed must still get to it there.
  auto* model = s.create("model", customer);
  auto* anim = model->add<Animator>();
  customer->add<AgentAnimatorSpeed>();
  engine.startScene();

  // Having no destination is not the same as having arrived: the distance is 0, but reached stays
  // false.
  EXPECT_FALSE(agent->hasReached());
  EXPECT_EQ(agent->remainingDistance(), 0.f);
  agent->target = spot;
  engine.frame(kDt);
  EXPECT_NEAR(agent->remainingDistance(), 10.f, 0.1f);
  EXPECT_FALSE(agent->hasReached());
  // At 2 units a second the 10 units take at least 5 s, so the agent is still walking now and has
  // arrived after the 4 s that follow.
  engine.runFor(2.0, kDt);
  EXPECT_NEAR(agent->speed(), 2.f, 1e-3f) << "up to its maximum speed";
  EXPECT_NEAR(anim->getFloat("speed"), 2.f, 1e-3f);
  EXPECT_GT(glm::dot(customer->forward(), Vec3(0.6f, 0.f, 0.8f)), 0.99f);
  EXPECT_FALSE(agent->hasReached());
  engine.runFor(4.0, kDt);
  EXPECT_TRUE(agent->hasReached());
  EXPECT_LT(agent->remainingDistance(), agent->stoppingDistance + 1e-3f);
  EXPECT_NEAR(glm::length(customer->position() - spot->position()), 0.f, agent->stoppingDistance + 1e-3f);
  // One more frame after arriving brings the speed down to 0, for the agent and the animator
  // alike.
  engine.frame(kDt);
  EXPECT_EQ(agent->speed(), 0.f);
  EXPECT_EQ(anim->getFloat("speed"), 0.f);

  // It keeps following its target.
  spot->setPosition({0.f, 0.f, 8.f});
  // The agent looks at its target's position again while updating, so the move shows after a
  // frame.
  engine.frame(kDt);
  EXPECT_FALSE(agent->hasReached());
  engine.runFor(5.0, kDt);
  EXPECT_TRUE(agent->hasReached());
  EXPECT_NEAR(customer->position().x, 0.f, 0.11f);

  // A point given directly; the height is left alone.
  agent->target = nullptr;
  customer->setPosition({0.f, 0.5f, 0.f});  // moved by someone else: starts from there
  agent->setDestination({3.f, 9.f, 4.f});
  // The distance is measured on the ground: 3 and 4 give 5, and the height of 9 is left out.
  EXPECT_NEAR(agent->remainingDistance(), 5.f, 1e-4f);
  engine.runFor(5.0, kDt);
  EXPECT_TRUE(agent->hasReached());
  EXPECT_EQ(customer->position().y, 0.5f);
  agent->stop();
  // Stopping drops the destination, and with it the reached state.
  EXPECT_FALSE(agent->hasReached());
  EXPECT_FALSE(agent->destination());
}

TEST(NavAgent, UsesTheMotionProviderWhenOneIsSet) {
  // Jumps to its destination in a single update. The agent's own walking could not do that, so
  // arriving after one frame proves that the provider's motion was used.
  struct Jump : NavMotion {
    Vec3 pos;
    std::optional<Vec3> dest;
    void place(const Vec3& p) override { pos = p; }
    void setDestination(const Vec3& d) override { dest = d; }
    void clearDestination() override { dest.reset(); }
    std::optional<Vec3> destination() const override { return dest; }
    void update(float, float, float, float) override {
      if (dest) pos = *dest;
    }
    Vec3 position() const override { return pos; }
    Vec3 velocity() const override { return Vec3(0.f); }
    float remainingDistance() const override { return dest ? glm::length(*dest - pos) : 0.f; }
  };
  struct Provider : NavMotionProvider {
    int made = 0;
    // The motion starts at the position handed in and counts how often it was asked for.
    std::unique_ptr<NavMotion> create(NavAgent&, const Vec3& at) override {
      ++made;
      auto m = std::make_unique<Jump>();
      m->pos = at;
      return m;
    }
  };
  Engine engine;
  auto provider = std::make_shared<Provider>();
  engine.setService<NavMotionProvider>(provider);
  Scene& s = engine.beginScene("t");
  auto* agent = s.create("worker")->add<NavAgent>();
  engine.startScene();
  agent->setDestination({1.f, 2.f, 3.f});
  engine.frame(kDt);
  // One motion is made for the agent and then kept.
  EXPECT_EQ(provider->made, 1);
  // The position is taken over whole, with the height of 2, whereas the agent's own walking leaves
  // the height alone.
  EXPECT_EQ(agent->object().position(), Vec3(1.f, 2.f, 3.f));
  EXPECT_TRUE(agent->hasReached());
}
