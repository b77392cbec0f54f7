// The grown mall with its designer data scaled for a crowd, as the scaling benchmark runs it: the
// data is what it says, the crowd fills the mall, stands at its places and in its queues, pays
// and leaves, and the store's rules hold all along.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "autopilot/autopilot.h"
#include "checkout/cash_counter.h"
#include "checkout/invariants.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/nav/nav_world.h"
#include "state/stats.h"
#include "store/customer_spawner.h"
#include "store/inventory_stack.h"
#include "store/room_manager.h"
#include "tests/support/fixture.h"
#include "tests/support/grown_mall.h"
#include "tests/support/status.h"

using namespace sf;

namespace {

TEST(ScaledMall, HoldsItsCrowdAtItsPlacesAndKeepsTheRules) {
  constexpr int kWant = 200;
  const std::string base = (std::filesystem::temp_directory_path() / ("sf-scaled-" + std::to_string(::getpid()))).string();
  const test::MallScale scale = test::scaleFor(kWant);
  ASSERT_TRUE(succeeded(test::writeScaledAssets(SHOPFLOOR_ASSETS, base + "-assets", scale)));
  {
    LogCapture cap;
    Engine e;
    e.random().setSeed(3);
    GameSetup setup{base + "-assets", base + "-data"};
    setup.cacheDir = base + "-cache";
    ASSERT_TRUE(succeeded(test::startGrownMall(e, setup)));

    std::vector<CustomerSpawner*> spawners;
    int capacity = 0;
    for (RoomManager* r : e.scene()->findAll<RoomManager>()) {
      capacity += r->currentCustomersCapicity;
      spawners.push_back(r->spawner->get<CustomerSpawner>());
      EXPECT_EQ(int(spawners.back()->customers.size()), scale.poolPerRoom);
      for (const Stacks& section : r->rooms)
        for (const SubStacks& s : section.stacks) EXPECT_EQ(int(s.stack->points.size()), scale.placesPerShelf);
    }
    EXPECT_EQ(capacity, kWant);
    for (CashCounter* c : e.scene()->findAll<CashCounter>()) EXPECT_EQ(int(c->positons.size()), scale.queuePlaces);

    std::vector<std::string> broken;
    const int watch = watchInvariants(e, [&](const std::vector<std::string>& p) {
      if (broken.empty()) broken = p;
    });
    Autopilot pilot(e, MenuPilotOptions{.homeAfterMin = 0, .homeAfterMax = 0});
    pilot.attach();
    auto letIn = [&] {
      for (CustomerSpawner* s : spawners)
        if (test::customersIn(e) < kWant) s->spwan();
    };
    while (test::customersIn(e) < kWant && e.now() < 120 && broken.empty()) {
      letIn();
      e.frame(1.f / 60);
    }
    EXPECT_GE(test::customersIn(e), kWant);
    const int servedBefore = storeStats(e).served;
    const double until = e.now() + 120;
    while (e.now() < until && broken.empty()) {
      letIn();
      e.frame(1.f / 60);
    }
    e.removeFrameObserver(watch);
    EXPECT_TRUE(broken.empty()) << broken.front();
    EXPECT_GT(storeStats(e).served - servedBefore, 20);
    const NavCrowd* crowd = e.service<NavWorld>()->builtCrowd();
    ASSERT_NE(crowd, nullptr);
    EXPECT_GT(crowd->standingAgents(), kWant / 2) << "most stand at their places or in their queues";
    // Every queue had places for all in it, and the crowd room for every customer.
    for (const std::string& line : cap.errors())
      EXPECT_TRUE(line.find("places") == std::string::npos && line.find("not placed") == std::string::npos) << line;
  }
  test::removeFolder(base + "-data");
  std::filesystem::remove_all(base + "-assets");
  std::filesystem::remove_all(base + "-cache");
}

}  // namespace
