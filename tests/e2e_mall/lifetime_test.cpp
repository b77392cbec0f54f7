// The shipped play scene loaded again while objects kept across the load hold references and
// listeners into the old one: the references read as empty and the listeners are gone. Run
// under the address sanitizer, a read of the old scene's freed memory stops the test.
#include <gtest/gtest.h>

#include "ads/mobile_ads_manager.h"
#include "app/runner.h"
#include "autopilot/autopilot.h"
#include "carriers/player.h"
#include "platform/data/dump.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/notify/notifications.h"
#include "platform/services/clock.h"
#include "platform/services/follow_camera.h"
#include "state/game_manager.h"
#include "tests/support/fixture.h"
#include "tests/support/status.h"

using namespace sf;

namespace {

const nlohmann::json* componentIn(const nlohmann::json& dump, const std::string& object, const std::string& type) {
  for (const auto& o : dump["objects"])
    if (o["name"] == object)
      for (const auto& c : o["components"])
        if (c["type"] == type) return &c;
  return nullptr;
}

}  // namespace

TEST(SceneLifetime, AReloadEmptiesHandlesAndEndsListenersThatReachedIntoTheOldScene) {
  LogCapture quiet;
  test::TempFolder dir;
  Engine e;
  e.random().setSeed(7);
  ASSERT_TRUE(succeeded(setUpGame(e, {SHOPFLOOR_ASSETS, dir.path})));
  ASSERT_TRUE(succeeded(e.loadScene("Gameplay")));
  Autopilot pilot(e);
  pilot.attach();
  for (int i = 0; i < 600 && !pilot.target(); ++i) e.frame(1.f / 60);
  ASSERT_TRUE(pilot.target()) << "the autopilot heads for something in the first scene";

  MobileAdsManager* ads = MobileAdsManager::Instance();
  ASSERT_TRUE(ads && ads->object().keptAcrossLoads());
  ASSERT_TRUE(Player::instance && GameManager::instance);
  GameManager* oldManager = GameManager::instance;

  // Kept across the load: a camera rig on the old scene's player, and a handle to the player.
  SceneObject* rig = e.create("rig");
  rig->keepAcrossLoads();
  auto* cam = rig->add<FollowCamera>();
  cam->setTargets(&Player::instance->object());
  const Handle<Player> oldPlayer = Player::instance;

  // The old scene's game manager listens to the kept ads manager's reward and to reminders;
  // each listener reads the manager, so a call after the load would read freed memory.
  int rewarded = 0, reminded = 0;
  const size_t rewardListeners = ads->onRewardedAdComplete.size();
  ads->onRewardedAdComplete.add(*oldManager, [&rewarded, oldManager] { rewarded += oldManager->playerCoins >= 0; });
  LocalNotifications* reminders = e.service<LocalNotifications>();
  ASSERT_TRUE(reminders);
  reminders->subscribe(*oldManager, [&reminded, oldManager](const ReceivedNotification&) {
    reminded += oldManager->playerCoins >= 0;
  });
  ads->onRewardedAdComplete.raise();
  EXPECT_EQ(rewarded, 1);

  ASSERT_TRUE(succeeded(e.loadScene("Gameplay")));
  ASSERT_TRUE(Player::instance);
  EXPECT_EQ(oldPlayer.get(), nullptr);
  EXPECT_TRUE(oldPlayer.expired());
  EXPECT_TRUE(cam->follow.expired()) << "not the new scene's player, even where it took the old one's slot";
  EXPECT_TRUE(cam->lookAt.expired());
  EXPECT_EQ(pilot.target(), nullptr);

  EXPECT_EQ(ads->onRewardedAdComplete.size(), rewardListeners);
  ads->onRewardedAdComplete.raise();
  EXPECT_EQ(rewarded, 1);
  NotificationChannel channel;
  channel.id = "test";
  channel.name = "Test";
  reminders->registerChannel(channel);
  const int64_t now = e.service<Clock>()->now();
  reminders->send({"Back", "Come back", localTimeAt(now), "", "", ""}, "test");
  e.frames(2);
  ASSERT_FALSE(reminders->all().empty());
  EXPECT_TRUE(reminders->all().back().delivered);
  EXPECT_EQ(reminded, 0);

  // The kept camera stays where it was, its targets shown as gone; the autopilot plays on in
  // the new scene.
  const nlohmann::json dump = dumpState(e, Registry::global());
  const nlohmann::json* shown = componentIn(dump, "rig", "FollowCamera");
  ASSERT_TRUE(shown);
  EXPECT_EQ((*shown)["fields"]["follow"], "<gone>");
  for (int i = 0; i < 600 && !pilot.target(); ++i) e.frame(1.f / 60);
  ASSERT_TRUE(pilot.target());
  EXPECT_EQ(pilot.target()->scene(), e.scene());
}
