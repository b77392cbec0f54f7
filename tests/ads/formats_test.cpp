// The full-screen formats: loaded-ad lists, slot reloads, show searches, log lines, the toast
// and the app-open expiry.
#include <gtest/gtest.h>

#include "fixture.h"

using namespace sf;
using namespace sf::test;

namespace {

std::vector<std::string> unitsOf(const std::vector<std::shared_ptr<ads::RewardedAd>>& list) {
  std::vector<std::string> out;
  for (const auto& ad : list) out.push_back(ad ? ad->adUnitId() : "-");
  return out;
}

}  // namespace

// Loaded ads are listed in the order they came back, not in the order of the identifiers.
TEST(RewardedAds, TwoIdentifiersCompletingInReverseOrderAreListedAsTheyCame) {
  AdsGame g;
  g.sdk->scriptLoad(kRewarded1, {ads::ForcedLoad::off, 2.f});
  g.sdk->scriptLoad(kRewarded2, {ads::ForcedLoad::off, 0.5f});
  g.ready([](MobileAdsManager& m) { m.rewardedAd.rewardedAdIds = {kRewarded1, kRewarded2}; });
  g.wait(1);
  EXPECT_EQ(g.sdk->details("loadRewarded"), (std::vector<std::string>{kRewarded1, kRewarded2}));
  EXPECT_EQ(unitsOf(g.manager->rewardedAd.rewardedAds), (std::vector<std::string>{kRewarded2, kRewarded1}));
  const auto loaded = g.linesFrom("Rewarded ad loaded with response : ");
  ASSERT_GE(loaded.size(), 1u);
  EXPECT_NE(loaded.front().find(kRewarded2), std::string::npos) << loaded.front();
}

// Entry 0 being refilled, entry 1 ready: one toast and one error line for entry 0, which is the
// slot refilled again (not the slot shown last); then entry 1 is shown, and the reloads after
// its video empty and refill slot 1 from its own identifier.
TEST(RewardedAds, TheShowSearchRefillsTheSlotThatWasNotReady) {
  AdsGame g;
  g.ready([](MobileAdsManager& m) { m.rewardedAd.rewardedAdIds = {kRewarded1, kRewarded2}; });
  RewardedAds& w = g.manager->rewardedAd;
  ASSERT_EQ(unitsOf(w.rewardedAds), (std::vector<std::string>{kRewarded1, kRewarded2}));
  // Watch entry 0 and close it early: its slot is being refilled now.
  g.manager->ShowRewardedAd();
  ASSERT_TRUE(g.untilOnScreen());
  g.closeAd();
  ASSERT_EQ(w.rewardedAds[0], nullptr);
  const size_t loadsBefore = g.sdk->details("loadRewarded").size();
  g.log.clear();
  g.manager->ShowRewardedAd();
  EXPECT_EQ(g.toast->shown, std::vector<std::string>{kNoVideoToast});
  EXPECT_EQ(g.log.errors(), std::vector<std::string>{"Rewarded ad is not ready yet."});
  EXPECT_TRUE(g.logged("Showing rewarded ad. of Index 1"));
  EXPECT_EQ(w.rewardedIndex, 1);
  const auto loads = g.sdk->details("loadRewarded");
  ASSERT_EQ(loads.size(), loadsBefore + 1);
  EXPECT_EQ(loads.back(), kRewarded1) << "the empty slot 0 is refilled";
  ASSERT_TRUE(g.untilOnScreen());
  g.wait(g.sdk->settings().videoLength + 0.1);  // the reward: slot 1 is emptied and asked for again
  EXPECT_EQ(w.rewardedAds[1], nullptr);
  EXPECT_EQ(g.sdk->details("loadRewarded").back(), kRewarded2);
  g.closeAd();
  g.wait(1.1);
  EXPECT_EQ(unitsOf(w.rewardedAds), (std::vector<std::string>{kRewarded1, kRewarded2}));
  EXPECT_TRUE(w.IsRewardedAvailable());
  // Every handle that was replaced went back to the SDK: two loaded ads, nothing more.
  EXPECT_EQ(g.sdk->handles(ads::Format::rewarded).live(), 2);
  // Counted for the run's figures: two videos opened (the refused show is none), one reward.
  EXPECT_EQ(adCounts(g.engine).rewardedVideos, 2);
  EXPECT_EQ(adCounts(g.engine).rewards, 1);
}

// Nothing held at all: the player is still told; once the SDK runs, the show asks again for the
// ads its first loads did not get.
TEST(RewardedAds, WithNoVideoHeldThePlayerIsToldAndTheListIsFilledAgain) {
  ads::AdsSettings s = AdsGame::settings();
  s.rewarded.fill = 0;
  AdsGame g(s);
  g.start();
  g.manager->ShowRewardedAd();  // before initialisation
  EXPECT_EQ(g.toast->shown, std::vector<std::string>{kNoVideoToast});
  EXPECT_FALSE(g.manager->IsRewardedAvailable());
  EXPECT_EQ(g.sdk->count("loadRewarded"), 0);
  g.wait(3);
  EXPECT_TRUE(g.loggedError("Rewarded ad failed to load an ad with error : No fill: the network had no ad for this request."));
  EXPECT_TRUE(g.manager->rewardedAd.rewardedAds.empty());
  g.sdk->settings().rewarded.fill = 1;
  g.manager->ShowRewardedAd();
  g.manager->ShowRewardedAd();  // a second press while the request runs asks nothing more
  EXPECT_EQ(g.toast->shown.size(), 3u);
  EXPECT_EQ(g.sdk->count("loadRewarded"), 2);
  g.wait(1.1);
  EXPECT_TRUE(g.manager->IsRewardedAvailable());
}

// The network's everyday answers (no fill, a timed-out request) are expected error lines, which a
// terminal showing only errors leaves out; an identifier the network does not know is a fault a
// designer must hear about. A press for a video that is not ready has told the player already.
TEST(FullScreenAds, EverydayLoadFailuresAreExpectedErrorsAndFaultsAreNot) {
  struct Case {
    ads::ForcedLoad force;
    bool expected;
  };
  for (const Case& c : {Case{ads::ForcedLoad::noFill, true}, Case{ads::ForcedLoad::networkError, true},
                        Case{ads::ForcedLoad::invalidAdUnitId, false}}) {
    SCOPED_TRACE(int(c.force));
    ads::AdsSettings s = AdsGame::settings();
    s.force = c.force;
    AdsGame g(s);
    g.ready();
    g.manager->GamePlayBannerAdRequest();
    g.wait(1.1);
    int failures = 0;
    for (const LogLine& line : g.log.lines()) {
      if (line.text.find("failed to load an ad with error : ") == std::string::npos) continue;
      ++failures;
      EXPECT_EQ(line.level, LogLevel::error) << line.text;
      EXPECT_EQ(line.expected, c.expected) << line.text;
    }
    EXPECT_GE(failures, 3) << "rewarded, app open and banner loads";
  }
  AdsGame g;
  g.ready();
  g.manager->rewardedAd.rewardedAds = {nullptr};  // a slot whose load has not come back
  g.manager->ShowRewardedAd();
  bool told = false;
  for (const LogLine& line : g.log.lines())
    if (line.text == "Rewarded ad is not ready yet.") told = line.expected;
  EXPECT_TRUE(told);
}

// Test mode: the first load is a slot reload whose ad is appended; later reloads replace slot 0
// and, as the game does, never give a handle back.
TEST(RewardedAds, TestModeAppendsOnceThenReplacesSlotZeroWithoutDestroying) {
  AdsGame g;
  g.ready([](MobileAdsManager& m) { m.rewardedAd.useTestAds = true; });
  RewardedAds& w = g.manager->rewardedAd;
  EXPECT_EQ(g.sdk->details("loadRewarded"), std::vector<std::string>{ads::testAdUnitId(ads::Format::rewarded)});
  ASSERT_EQ(w.rewardedAds.size(), 1u);
  EXPECT_FALSE(g.linesFrom("rewarded ad loaded with response : ").empty());
  const auto first = w.rewardedAds[0];
  g.manager->ShowRewardedAd();
  ASSERT_TRUE(g.untilOnScreen());
  g.closeAd();
  g.wait(1.1);
  ASSERT_EQ(w.rewardedAds.size(), 1u);
  EXPECT_NE(w.rewardedAds[0], first);
  EXPECT_FALSE(first->destroyed());
  EXPECT_EQ(g.sdk->count("destroy"), 0);
}

// The texts of requests that end with neither an ad nor an error, and of failed reloads.
TEST(FullScreenAds, EmptyAnswersAndFailedReloadsHaveTheirOwnTexts) {
  ads::AdsSettings s = AdsGame::settings();
  s.force = ads::ForcedLoad::neither;
  {
    AdsGame g(s);
    g.ready();
    EXPECT_TRUE(g.loggedError("Unexpected error: Rewarded load event fired with null ad and null error."));
    EXPECT_TRUE(g.logged("Interstitial ad failed to load."));
    EXPECT_FALSE(g.loggedError("Interstitial ad failed to load.")) << "an ordinary line";
    EXPECT_TRUE(g.loggedError("Unexpected error: App open ad load event fired with  null ad and null error."));
  }
  {
    AdsGame g(s);
    g.ready([](MobileAdsManager& m) {
      m.rewardedAd.useTestAds = true;
      m.interstitialAd.useTestAds = true;
    });
    EXPECT_TRUE(g.loggedError("rewarded ad failed to load an ad with error : "));
    EXPECT_TRUE(g.loggedError("interstitial ad failed to load an ad with error : "));
    EXPECT_TRUE(g.logged("Loading the interstitial ad."));
  }
}

// A first-load error of an interstitial leaves no trace; a show with nothing ready asks for a
// full load, whose ads are appended.
TEST(InterstitialAds, FirstLoadErrorsAreSilentAndAShowWithNothingReadyLoadsAgain) {
  ads::AdsSettings s = AdsGame::settings();
  s.interstitial.fill = 0;
  AdsGame g(s);
  g.ready([](MobileAdsManager& m) { m.interstitialAd.interstialAdsIds = {kInterstitial1, kInterstitial2}; });
  for (const std::string& line : g.log.texts()) EXPECT_EQ(line.find("nterstitial"), std::string::npos) << line;
  EXPECT_TRUE(g.manager->interstitialAd.interstialAds.empty());
  g.sdk->settings().interstitial.fill = 1;
  g.manager->ShowInterstitial();
  EXPECT_FALSE(g.untilOnScreen(0.5));
  g.wait(1.1);
  EXPECT_EQ(g.manager->interstitialAd.interstialAds.size(), 2u);
  // Shown and closed: the slot reload's line comes before the close's.
  g.manager->ShowInterstitial();
  ASSERT_TRUE(g.untilOnScreen());
  EXPECT_TRUE(g.logged("Interstitial ad full screen content opened."));
  g.closeAd();
  EXPECT_EQ(g.linesFrom("Loading the interstitial ad."),
            (std::vector<std::string>{"Loading the interstitial ad.", "Interstitial ad full screen content closed."}));
  // Both used: the next show loads the whole list again and appends.
  g.manager->interstitialAd.interstialAds[1]->destroy();
  g.wait(1.1);
  g.manager->interstitialAd.interstialAds[0]->destroy();
  g.manager->ShowInterstitial();
  g.wait(1.1);
  EXPECT_EQ(g.manager->interstitialAd.interstialAds.size(), 4u);
  EXPECT_EQ(adCounts(g.engine).interstitials, 1) << "only the one that opened";
}

// App-open ads become unshowable an hour after the last successful load, although the SDK
// would still show them.
TEST(AppOpenAds, AnAdLoadedOverAnHourAgoIsNotShown) {
  for (int minutes : {59, 61}) {
    AdsGame g;
    g.ready();
    ASSERT_EQ(g.manager->appOpenAds.appOpenAds.size(), 1u);
    const int64_t left = toInstant(g.manager->appOpenAds._expireTime) - g.clock->now();
    EXPECT_GT(left, 3590);
    EXPECT_LE(left, 3600);
    g.clock->advance(minutes * 60);
    EXPECT_TRUE(g.manager->appOpenAds.appOpenAds[0]->canShow());
    const int loads = g.sdk->count("loadAppOpen");
    g.sdk->setAppState(ads::AppState::background);
    g.frame();
    g.sdk->setAppState(ads::AppState::foreground);
    g.frame();
    g.frame();
    if (minutes == 59) {
      EXPECT_TRUE(g.logged("Showing app open ad. of High"));
      ASSERT_TRUE(g.untilOnScreen());
      EXPECT_EQ(g.sdk->fullScreen()->format, ads::Format::appOpen);
      g.closeAd();
      EXPECT_TRUE(g.logged("App open ad full screen content closed."));
      EXPECT_EQ(g.sdk->count("loadAppOpen"), loads + 1) << "a close asks for more";
    } else {
      EXPECT_FALSE(g.logged("Showing app open ad. of High"));
      EXPECT_TRUE(g.loggedError("App open ad is not ready yet."));
      EXPECT_EQ(g.sdk->count("loadAppOpen"), loads + 1);
      EXPECT_FALSE(g.untilOnScreen(0.5));
      g.wait(1.1);
      EXPECT_EQ(g.manager->appOpenAds.appOpenAds.size(), 2u) << "the list only grows";
    }
  }
}
