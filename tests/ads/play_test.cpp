// The play scene's game manager and the ads manager: the gameplay banner at scene start, an
// interstitial at the end of every countdown, and no ads (after a log line) without a manager.
#include <gtest/gtest.h>

#include "fixture.h"
#include "state/game_manager.h"
#include "tests/support/status.h"

using namespace sf;
using namespace sf::test;

namespace {

GameManager* addGameManager(Scene& s) {
  GameManager* gm = s.create("gm")->add<GameManager>();
  gm->savePath = "/gm.save";
  return gm;
}

}  // namespace

TEST(PlayAds, TheGameManagerAsksForItsBannerAndAnInterstitialAfterEachCountdown) {
  AdsGame g;
  GameManager* gm = nullptr;
  g.start({}, [&](Scene& s) { gm = addGameManager(s); });
  ASSERT_NE(gm, nullptr);
  g.wait(3);
  EXPECT_EQ(g.sdk->details("createBannerView"), std::vector<std::string>{kPlayBanner + " 320x50 at 1"});
  ASSERT_FALSE(g.manager->interstitialAd.interstialAds.empty());
  // The countdown: its wait, a second of notice and five digits, then the interstitial.
  const double due = gm->randomTime() + 6;
  while (g.engine.now() < due - 0.1) g.frame();
  EXPECT_EQ(g.sdk->count("show"), 0);
  while (g.engine.now() < due + 0.1 && !g.sdk->fullScreen()) g.frame();
  ASSERT_TRUE(g.untilOnScreen());
  EXPECT_EQ(g.sdk->fullScreen()->format, ads::Format::interstitial);
  const double stood = g.engine.now();
  g.wait(2);
  EXPECT_EQ(g.engine.now(), stood) << "the game runs on under the ad";
  g.closeAd();
  EXPECT_TRUE(g.logged("Interstitial ad full screen content closed."));
  g.wait(0.5);
  EXPECT_GT(g.engine.now(), stood);
}

TEST(PlayAds, WithoutAnAdsManagerThePlaySceneRunsWithoutAds) {
  AdsGame g;
  GameManager* gm = nullptr;
  g.plainScene("Play", [&](Scene& s) { gm = addGameManager(s); });
  ASSERT_TRUE(succeeded(g.engine.loadScene("Play")));
  EXPECT_EQ(g.log.count("Cannot Find Object of TYpe MobileAdsManager"), 1);
  g.engine.runFor(gm->randomTime() + 6.5);
  EXPECT_EQ(g.log.count("Cannot Find Object of TYpe MobileAdsManager"), 2);
  EXPECT_EQ(g.sdk->count("createBannerView") + g.sdk->count("show"), 0);
}
