// How the player simulation deals with ads: the consent form, full-screen ads and their close
// buttons, rewarded videos watched or cut short, offers on buttons, and banners in the way.
#include <gtest/gtest.h>

#include "autopilot/ad_watcher.h"
#include "platform/data/registry.h"
#include "platform/ui/widgets.h"
#include "tests/ads/fixture.h"

using namespace sf;
using namespace sf::test;

namespace {

// A button at a widget-space place whose click asks the ads manager for a rewarded video, as a
// designer binds one.
Button* offerButton(Engine& e, MobileAdsManager& m, Vec2 at, const Registry& reg) {
  SceneObject* o = e.create("offer");
  o->setPosition({at.x, at.y, 0.f});
  o->add<RectTransform>()->size = {300.f, 120.f};
  Button* b = o->add<Button>();
  b->onClick.add(m, reg.bind(m, "ShowRewardedAd", {}).value());
  return b;
}

}  // namespace

TEST(AdWatcher, AnswersTheConsentFormAndClosesAnAdOnceItCanBeClosed) {
  AdsGame g(AdsGame::settings(ads::Region::eea));
  AdWatcher w(g.engine, {}, 1);
  w.attach();
  g.start();
  g.wait(0.8);
  ASSERT_TRUE(g.sdk->form());
  g.wait(1.6);  // a person's moment
  EXPECT_FALSE(g.sdk->form());
  EXPECT_EQ(g.sdk->consentChoice(), ads::ConsentChoice::consent);
  g.wait(2);
  g.manager->ShowInterstitial();
  ASSERT_TRUE(g.untilOnScreen());
  g.wait(4.9);
  EXPECT_TRUE(g.sdk->fullScreen()) << "closed before its close button showed";
  g.wait(1.7);
  EXPECT_FALSE(g.sdk->fullScreen());
  EXPECT_EQ(w.adsShown(), 1);
  EXPECT_EQ(w.rewards(), 0);
}

// A patient user (a run without a player) leaves the form alone but closes what would stop the game.
TEST(AdWatcher, APatientUserLeavesTheFormAndWatchesVideosToTheirReward) {
  {
    AdsGame g(AdsGame::settings(ads::Region::eea));
    AdWatcher w(g.engine, {false, 0.f, false}, 1);
    w.attach();
    g.start();
    g.wait(5);
    EXPECT_TRUE(g.sdk->form());
  }
  AdsGame g;
  AdWatcher w(g.engine, {false, 0.f, false}, 1);
  w.attach();
  g.ready();
  int grants = 0;
  g.manager->onRewardedAdComplete.add([&] { ++grants; });
  g.manager->ShowRewardedAd();
  ASSERT_TRUE(g.untilOnScreen());
  g.wait(g.sdk->settings().videoLength + 2);
  EXPECT_FALSE(g.sdk->fullScreen());
  EXPECT_EQ(grants, 1);
  EXPECT_EQ(w.rewards(), 1);
  EXPECT_EQ(w.closedEarly(), 0);
}

// Now and then a video is closed as soon as it can be, and earns nothing.
TEST(AdWatcher, SomeVideosAreCutShort) {
  AdsGame g;
  AdWatcherOptions o;
  o.earlyCloseChance = 1;
  AdWatcher w(g.engine, o, 1);
  w.attach();
  g.ready();
  g.manager->ShowRewardedAd();
  ASSERT_TRUE(g.untilOnScreen());
  g.wait(g.sdk->settings().closeDelay + 1.6);
  EXPECT_FALSE(g.sdk->fullScreen());
  EXPECT_EQ(w.closedEarly(), 1);
  EXPECT_EQ(w.rewards(), 0);
  EXPECT_FALSE(g.logged("Rewarded ad granted a reward: 1 Reward"));
  // With the same seed the same videos are cut short.
  int cut[2] = {0, 0};
  for (int run = 0; run < 2; ++run) {
    AdsGame h;
    AdWatcherOptions half;
    half.earlyCloseChance = 0.5f;
    AdWatcher v(h.engine, half, 7);
    v.attach();
    h.ready();
    for (int i = 0; i < 6; ++i) {
      h.manager->ShowRewardedAd();
      ASSERT_TRUE(h.untilOnScreen());
      h.wait(h.sdk->settings().videoLength + 2);
      h.wait(1.1);
    }
    cut[run] = v.closedEarly();
    EXPECT_EQ(v.closedEarly() + v.rewards(), 6);
  }
  EXPECT_EQ(cut[0], cut[1]);
}

// A button that offers a video is taken up, but never through the banner that covers it.
TEST(AdWatcher, TakesAnOfferButNeverPressesThroughABanner) {
  Registry reg;
  reg.add<MobileAdsManager>();
  AdsGame g;
  AdWatcherOptions o;
  o.offerEvery = 10;
  AdWatcher w(g.engine, o, 1);
  w.attach();
  g.ready();
  g.manager->GamePlayBannerAdRequest();
  g.wait(1.1);
  ASSERT_EQ(g.sdk->banners().size(), 1u);  // across the bottom, 150 pixels high
  Button* under = offerButton(g.engine, *g.manager, {540.f, 70.f}, reg);
  EXPECT_FALSE(w.reachesGame({540.f, 70.f}));
  EXPECT_TRUE(w.reachesGame({540.f, 960.f}));
  EXPECT_FALSE(w.press(*under));
  g.engine.runFor(30);
  EXPECT_EQ(w.offersTaken(), 0);
  EXPECT_FALSE(g.sdk->fullScreen());
  offerButton(g.engine, *g.manager, {540.f, 960.f}, reg);
  g.engine.runFor(10);
  EXPECT_EQ(w.offersTaken(), 1);
  EXPECT_TRUE(g.logged("Showing rewarded ad. of Index 0"));
  ASSERT_TRUE(g.untilOnScreen());
  g.wait(g.sdk->settings().videoLength + 2);
  EXPECT_EQ(w.rewards(), 1);
}
