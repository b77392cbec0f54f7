/*
 * Loads a scene written as JSON and runs it, to check that registered components get their fields
 * from the text and then work together in play.
 */
#include <gtest/gtest.h>

#include "platform/data/loader.h"
#include "platform/services/animator.h"
#include "platform/services/nav_agent.h"
#include "tests/support/status.h"

using namespace sf;

TEST(ServiceRegistration, DesignerFilesSetAgentsAndTheirCompanions) {
  Registry reg;
  reg.add<NavAgent>();
  reg.add<Animator>();
  reg.add<AgentAnimatorSpeed>();
  Engine engine;
  auto doc = std::make_shared<const std::string>(R"({"objects": [
    {"id": "spot", "position": [4, 0, 0]},
    {"id": "customer", "components": [
      {"type": "NavAgent", "fields": {"target": "#spot", "maxSpeed": 2.5}},
      {"type": "Animator", "fields": {"avatar": "male"}},
      {"type": "AgentAnimatorSpeed", "fields": {"parameter": "Speed"}}]}
  ]})");
  // The source shares ownership of doc but takes reg by reference, so reg has to outlive the load.
  engine.registerScene("t", [&] { return sceneFileSource(engine, "", "scenes/t.json", reg, doc); });
  ASSERT_TRUE(succeeded(engine.loadScene("t")));
  SceneObject* c = engine.scene()->findByKey("customer");
  auto* agent = c->get<NavAgent>();
  EXPECT_EQ(agent->target, engine.scene()->findByKey("spot"));
  EXPECT_EQ(agent->maxSpeed, 2.5f);
  // At 2.5 a second at most, half a second covers no more than 1.25 units, so the agent should
  // still be moving.
  engine.runFor(0.5);
  EXPECT_GT(c->get<Animator>()->getFloat("Speed"), 0.f);
  engine.runFor(3.0);
  EXPECT_TRUE(agent->hasReached());
}
