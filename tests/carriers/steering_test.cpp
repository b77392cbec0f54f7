#include "carriers/steering.h"

#include <gtest/gtest.h>

#include "platform/engine/engine.h"
#include "platform/engine/physics.h"
#include "platform/nav/nav_world.h"
#include "platform/services/character_motor.h"

namespace sf {
namespace {

// A character steered along the way to a point, corner after corner, as the autopilot steers
// the player, gets round fixtures: the way hugs the edge of the eroded floor, and a step along
// it that ends a hair's breadth off that edge must not stop him for good. The fixtures are the
// shipped ones (a counter's desk, a shelf, a crate, a wall's end) at the places of the mall.
// At the fastest game speed a frame carries him 1.5 m, far past a corner: he must still reach it.
TEST(Steering, ACharacterFollowingTheWayGetsRoundEveryFixture) {
  struct Fixture {
    Vec3 at, size;
    Vec3 from, to;
  };
  const Fixture cases[] = {
      {{-9.f, 0.f, -7.3f}, {2.4f, 1.f, 0.8f}, {-15.f, 0.f, -1.f}, {-9.6f, 0.f, -8.5f}},   // round the desk's end
      {{9.f, 0.f, -7.3f}, {2.4f, 1.f, 0.8f}, {15.f, 0.f, -1.f}, {9.6f, 0.f, -8.5f}},
      {{-14.f, 0.f, 7.f}, {2.6f, 1.5f, 0.7f}, {-12.f, 0.f, 4.f}, {-16.5f, 0.f, 10.5f}},  // behind a shelf
      {{14.f, 0.f, 7.f}, {2.6f, 1.5f, 0.7f}, {12.f, 0.f, 4.f}, {16.5f, 0.f, 10.5f}},
      {{-15.f, 0.f, -1.f}, {1.6f, 1.f, 1.6f}, {-12.f, 0.f, -4.f}, {-17.f, 0.f, 2.f}},     // round a crate
      {{18.f, 0.f, -6.1f}, {0.4f, 3.f, 14.2f}, {16.f, 0.f, -4.f}, {20.f, 0.f, -4.f}},     // round a wall's end
  };
  int stuck = 0;
  for (const float speed : {1.f, 20.f}) {
    for (const Fixture& f : cases) {
      Engine e;
      e.setSpeed(speed);
      installNavigation(e);
      Scene& s = e.beginScene("t");
      SceneObject* floor = s.create("floor");
      floor->setPosition({0.f, 0.f, 0.f});
      floor->add<NavFloor>()->size = {40.f, 0.f, 30.f};
      SceneObject* block = s.create("fixture");
      block->setPosition(f.at);
      auto* c = block->add<Collider>();
      c->size = f.size;
      c->center = {0.f, f.size.y / 2, 0.f};
      SceneObject* me = s.create("player");
      me->setPosition(f.from);
      auto* motor = me->add<CharacterMotor>();
      motor->readInput = false;
      motor->radius = 0.22f;
      motor->speed = 4.5f;
      e.startScene();
      bool there = false;
      for (int frame = 0; frame < 60 * 20 && !there; ++frame) {
        const Steer st = steerToward(e, *me, f.to);
        there = st.left < 0.1f;
        motor->setInput(Vec3(st.stick.x, 0.f, st.stick.y));
        e.frame(1.f / 60);
      }
      if (!there) {
        ++stuck;
        ADD_FAILURE() << "at speed " << speed << " stopped at " << me->position().x << ", " << me->position().z
                      << " on the way from " << f.from.x << ", " << f.from.z << " to " << f.to.x << ", " << f.to.z;
      }
    }
  }
  EXPECT_EQ(stuck, 0);
}

}  // namespace
}  // namespace sf
