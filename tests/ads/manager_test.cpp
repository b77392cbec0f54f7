// The ads manager: consent and initialisation, the application state, privacy and store page,
// the reward event, one manager per run.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "fixture.h"
#include "platform/services/data_folder.h"
#include "tests/support/status.h"

using namespace sf;
using namespace sf::test;

namespace {

// The SDK calls of interest, in order.
std::vector<std::string> callsAmong(const ads::RecordingAds& sdk, std::vector<std::string> wanted) {
  std::vector<std::string> out;
  for (const std::string& w : sdk.whats())
    if (std::find(wanted.begin(), wanted.end(), w) != wanted.end()) out.push_back(w);
  return out;
}

// Counts the grants a feature of a scene hears; it listens while it lives.
class GrantListener : public Component {
  SF_COMPONENT(GrantListener)
 public:
  int heard = 0;
  void onCreated() override {
    if (MobileAdsManager* m = MobileAdsManager::Instance()) m->onRewardedAdComplete.add(*this, [this] { ++heard; });
  }
};

// Watches the rewarded video that is on screen to its end and closes it.
void watchToTheEnd(AdsGame& g) {
  ASSERT_TRUE(g.untilOnScreen());
  g.wait(g.sdk->settings().videoLength + 0.1);
  ASSERT_TRUE(g.sdk->fullScreen()->rewardEarned);
  g.closeAd();
}

}  // namespace

// First launch where consent applies: nothing starts until the form is answered; then the SDK
// is initialised and the three full-screen formats are loaded, in this order.
TEST(AdsManagerStart, UndeterminedConsentWaitsForTheFormThenInitialisesAndLoads) {
  AdsGame g(AdsGame::settings(ads::Region::eea));
  g.start();
  EXPECT_EQ(g.sdk->consentStatus(), ads::ConsentStatus::undetermined);
  EXPECT_EQ(g.sdk->details("setAppPauseOnFullScreen"), std::vector<std::string>{"true"});
  EXPECT_EQ(g.sdk->details("setEventsOnMainThread"), std::vector<std::string>{"true"});
  g.wait(1);
  ASSERT_TRUE(g.sdk->form());
  EXPECT_EQ(g.sdk->count("initialize"), 0);
  EXPECT_EQ(MobileAdsManager::isInitialized(), std::nullopt);
  ASSERT_TRUE(g.sdk->answerForm(ads::FormAnswer::consent));
  g.wait(0.1);
  EXPECT_EQ(MobileAdsManager::isInitialized(), std::optional<bool>(false)) << "under way";
  g.wait(0.5);
  EXPECT_EQ(MobileAdsManager::isInitialized(), std::optional<bool>(true));
  EXPECT_EQ(callsAmong(*g.sdk, {"gatherConsent", "initialize", "loadInterstitial", "loadRewarded", "loadAppOpen"}),
            (std::vector<std::string>{"gatherConsent", "initialize", "loadInterstitial", "loadRewarded", "loadAppOpen"}));
  EXPECT_EQ(g.linesFrom("Gathering consent."),
            (std::vector<std::string>{"Gathering consent.", "Consent updated.", "Initializing the mobile ads SDK.",
                                      "Adapter SimNetwork is Ready", "Adapter SimPartnerNetwork is NotReady",
                                      "Mobile ads SDK initialization complete."}));
  g.wait(1.1);
  EXPECT_TRUE(g.manager->IsRewardedAvailable());
}

// Consent given in an earlier session: initialisation starts before consent is gathered, and the
// consent callback's own attempt does nothing.
TEST(AdsManagerStart, ConsentObtainedEarlierInitialisesOnceBeforeGathering) {
  const std::string dir = (std::filesystem::temp_directory_path() / ("sf-ads-obtained-" + std::to_string(::getpid()))).string();
  std::filesystem::create_directories(dir);
  std::ofstream(dir + "/consent.json") << R"({"status": 3, "choice": "consent"})";
  {
    DataFolder folder(dir);
    AdsGame g(AdsGame::settings(ads::Region::eea), &folder);
    g.start();
    g.wait(2);
    EXPECT_EQ(callsAmong(*g.sdk, {"initialize", "gatherConsent"}), (std::vector<std::string>{"initialize", "gatherConsent"}));
    EXPECT_FALSE(g.sdk->form()) << "no form once consent is obtained";
    EXPECT_TRUE(g.logged("Consent updated."));
    EXPECT_EQ(g.sdk->count("initialize"), 1);
    EXPECT_EQ(g.log.count("Mobile ads SDK initialization complete."), 1);
  }
  std::filesystem::remove_all(dir);
}

// Consent gathering that fails is logged and start-up goes on: ads start only where the stored
// status allows them.
TEST(AdsManagerStart, AFailedConsentUpdateIsLoggedAndTheStoredStatusDecides) {
  const std::string dir = (std::filesystem::temp_directory_path() / ("sf-ads-update-" + std::to_string(::getpid()))).string();
  for (bool obtainedBefore : {false, true}) {
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    if (obtainedBefore) std::ofstream(dir + "/consent.json") << R"({"status": 3, "choice": "doNotConsent"})";
    DataFolder folder(dir);
    ads::AdsSettings s = AdsGame::settings(ads::Region::eea);
    s.consentUpdateFails = true;
    AdsGame g(s, &folder);
    g.start();
    g.wait(2);
    EXPECT_TRUE(g.loggedError("Failed to gather consent with error: Consent information update failed: the consent "
                              "server could not be reached."));
    EXPECT_FALSE(g.logged("Consent updated."));
    EXPECT_EQ(g.sdk->count("initialize"), obtainedBefore ? 1 : 0);
    EXPECT_EQ(MobileAdsManager::isInitialized(), obtainedBefore ? std::optional<bool>(true) : std::nullopt);
  }
  std::filesystem::remove_all(dir);
}

// An initialisation that reports no status: the error is logged, nothing loads, and the state is
// back to "not started", so a later attempt starts over.
TEST(AdsManagerStart, InitialisationWithoutStatusCanBeStartedAgain) {
  ads::AdsSettings s = AdsGame::settings();
  s.initFails = true;
  AdsGame g(s);
  g.start();
  g.wait(2);
  EXPECT_TRUE(g.loggedError("Mobile ads SDK initialization failed."));
  EXPECT_EQ(MobileAdsManager::isInitialized(), std::nullopt);
  EXPECT_EQ(g.sdk->count("loadInterstitial") + g.sdk->count("loadRewarded") + g.sdk->count("loadAppOpen"), 0);
  EXPECT_FALSE(g.logged("Mobile ads SDK initialization complete."));

  g.sdk->settings().initFails = false;
  g.manager->InitializeMobileAds();
  g.wait(0.6);
  EXPECT_EQ(MobileAdsManager::isInitialized(), std::optional<bool>(true));
  EXPECT_EQ(g.sdk->count("initialize"), 2);
  EXPECT_EQ(g.sdk->details("loadRewarded"), std::vector<std::string>{kRewarded1});
  // Once done, further attempts do nothing.
  g.manager->InitializeMobileAds();
  EXPECT_EQ(g.sdk->count("initialize"), 2);
}

// The child-directed tag: with the flag clear the SDK is handed no configuration at all.
TEST(AdsManagerStart, OnlyTheChildFlagHandsOverARequestConfiguration) {
  for (bool children : {false, true}) {
    AdsGame g;
    g.ready([&](MobileAdsManager& m) { m.tagForChildren = children; });
    if (children) {
      EXPECT_EQ(g.sdk->details("setRequestConfiguration"), std::vector<std::string>{"childDirected=1"});
      EXPECT_EQ(g.sdk->requestConfiguration().tagForChildDirectedTreatment, ads::ChildDirected::yes);
    } else {
      EXPECT_EQ(g.sdk->count("setRequestConfiguration"), 0);
    }
  }
}

// Leaving and coming back: both are logged by name; coming back before any app-open ad has
// loaded finds none ready and asks for them.
TEST(AdsManagerAppState, ForegroundBeforeAnyAppOpenAdStartsAFullLoad) {
  AdsGame g;
  g.start();
  g.sdk->setAppState(ads::AppState::background);
  g.frame();
  g.sdk->setAppState(ads::AppState::foreground);
  g.frame();
  g.frame();
  EXPECT_EQ(g.linesFrom("App State changed to : Background"),
            (std::vector<std::string>{"App State changed to : Background", "App State changed to : Foreground",
                                      "App open ad is not ready yet."}));
  EXPECT_TRUE(g.loggedError("App open ad is not ready yet."));
  EXPECT_EQ(g.sdk->details("loadAppOpen"), std::vector<std::string>{kAppOpen});
  EXPECT_FALSE(g.sdk->fullScreen());
}

// The privacy link opens whether or not the privacy options form can be shown after it; the
// store page is the application's own.
TEST(AdsManagerLinks, PrivacyOpensTheLinkEvenWhenTheFormFailsAndRateOpensTheStorePage) {
  struct Case {
    ads::Region region;
    bool formShows;
  } cases[] = {{ads::Region::other, false}, {ads::Region::eea, true}};
  for (const Case& c : cases) {
    AdsGame g(AdsGame::settings(c.region));
    g.start();
    g.wait(1);
    if (g.sdk->form()) g.sdk->answerForm(ads::FormAnswer::doNotConsent);
    g.wait(0.1);
    g.manager->ShowPrivacy();
    g.wait(0.5);
    EXPECT_EQ(g.opener->opened, std::vector<std::string>{"https://shop.example.net/privacy"});
    EXPECT_EQ(g.sdk->form() != nullptr, c.formShows);
    EXPECT_EQ(g.loggedError("Failed to show consent privacy form with error: Privacy options are not required in this region."),
              !c.formShows);
    g.manager->Rateus();
    EXPECT_EQ(g.opener->opened.back(), "https://apps.example.net/store/apps/details?id=net.example.shop");
  }
}

// Every granted reward raises the event once, for every listener of the moment, however long ago
// it subscribed.
TEST(AdsManagerReward, TwoRewardsRaiseTheEventTwice) {
  AdsGame g;
  GrantListener* feature = nullptr;
  g.start({}, [&](Scene& s) { feature = s.create("pad")->add<GrantListener>(); });
  int plain = 0;
  g.manager->onRewardedAdComplete.add([&] { ++plain; });
  g.wait(3);
  g.manager->ShowRewardedAd();
  watchToTheEnd(g);
  EXPECT_EQ(feature->heard, 1);
  EXPECT_EQ(plain, 1);
  std::vector<std::string> watched = g.linesFrom("Showing rewarded ad. of Index 0");
  watched.resize(6);
  EXPECT_EQ(watched, (std::vector<std::string>{"Showing rewarded ad. of Index 0", "Rewarded ad full screen content opened.",
                                               "Rewarded ad recorded an impression.", g.linesFrom("Rewarded ad paid ").front(),
                                               "Rewarded ad granted a reward: 1 Reward",
                                               "Rewarded ad full screen content closed."}));
  EXPECT_EQ(g.linesFrom("Rewarded ad paid ").front().rfind(" USD."), g.linesFrom("Rewarded ad paid ").front().size() - 5);
  g.wait(1.1);  // the slot is refilled
  ASSERT_TRUE(g.manager->IsRewardedAvailable());
  g.manager->ShowRewardedAd();
  watchToTheEnd(g);
  EXPECT_EQ(feature->heard, 2);
  EXPECT_EQ(plain, 2);
  EXPECT_EQ(g.log.count("Rewarded ad granted a reward: 1 Reward"), 2);
  EXPECT_TRUE(g.logged("rewarded ad closed.")) << "a reloaded ad logs only its close";
}

// No event for a video that fails to open, one closed before its reward, or none ready.
TEST(AdsManagerReward, NoGrantWithoutAWatchedVideo) {
  AdsGame g;
  g.ready();
  int grants = 0;
  g.manager->onRewardedAdComplete.add([&] { ++grants; });
  // Asked for while an interstitial covers the screen: it fails to open.
  g.manager->ShowInterstitial();
  ASSERT_TRUE(g.untilOnScreen());
  g.manager->ShowRewardedAd();
  g.wait(0.1);
  EXPECT_TRUE(g.loggedError("Rewarded ad failed to open full screen content with error : Another full-screen ad is already on screen."));
  g.closeAd();
  // Closed as soon as it can be, ten seconds before its reward.
  g.manager->ShowRewardedAd();
  ASSERT_TRUE(g.untilOnScreen());
  EXPECT_EQ(g.sdk->fullScreen()->format, ads::Format::rewarded);
  g.closeAd();
  EXPECT_TRUE(g.logged("Rewarded ad full screen content closed."));
  g.wait(20);
  EXPECT_FALSE(g.logged("Rewarded ad granted a reward: 1 Reward"));
  EXPECT_EQ(grants, 0);
  // None ready: the toast, no event.
  ASSERT_TRUE(g.manager->IsRewardedAvailable()) << "the closed video's slot was refilled";
  g.manager->rewardedAd.rewardedAds.front()->destroy();
  g.manager->ShowRewardedAd();
  EXPECT_EQ(g.toast->shown, std::vector<std::string>{kNoVideoToast});
  g.wait(20);
  EXPECT_EQ(grants, 0);
}

// Each call schedules one more full load 3 seconds on; nothing folds two calls into one.
TEST(AdsManagerReward, ReRequestTwiceWithinThreeSecondsLoadsTwice) {
  AdsGame g;
  g.ready();
  const int before = g.sdk->count("loadRewarded");
  g.manager->ReRequestRewardedAd();
  g.engine.runFor(1);
  g.manager->ReRequestRewardedAd();
  g.engine.runFor(1.9);
  EXPECT_EQ(g.sdk->count("loadRewarded"), before);
  g.engine.runFor(0.2);
  EXPECT_EQ(g.sdk->count("loadRewarded"), before + 1);
  g.engine.runFor(1);
  EXPECT_EQ(g.sdk->count("loadRewarded"), before + 2);
}

// The first manager stays for the whole run; one that a later scene brings is discarded at once,
// and the first one's reward event still reaches the new scene's listeners.
TEST(AdsManagerInstance, ASecondManagerIsDiscardedAndTheFirstStays) {
  AdsGame g;
  g.ready();
  MobileAdsManager* first = g.manager;
  GrantListener* feature = nullptr;
  g.scene("Again", {}, [&](Scene& s) { feature = s.create("pad")->add<GrantListener>(); });
  ASSERT_TRUE(succeeded(g.engine.loadScene("Again")));
  EXPECT_EQ(MobileAdsManager::Instance(), first);
  int managers = 0;
  for (SceneObject* o : g.engine.allObjects()) managers += int(o->getAll<MobileAdsManager>().size());
  EXPECT_EQ(managers, 1);
  EXPECT_TRUE(g.logged("A second MobileAdsManager is discarded; the first one stays."));
  EXPECT_EQ(g.log.count("Gathering consent."), 1) << "the second one started";
  g.manager->ShowRewardedAd();
  watchToTheEnd(g);
  EXPECT_EQ(feature->heard, 1);
}

// Without a manager the accessor says so and answers none; a new engine starts afresh.
TEST(AdsManagerInstance, NoManagerIsNoneAndEveryEngineStartsAfresh) {
  {
    AdsGame g;
    g.ready();
    EXPECT_EQ(MobileAdsManager::isInitialized(), std::optional<bool>(true));
  }
  AdsGame g;
  g.plainScene("Empty");
  ASSERT_TRUE(succeeded(g.engine.loadScene("Empty")));
  EXPECT_EQ(MobileAdsManager::Instance(), nullptr);
  EXPECT_TRUE(g.logged("Cannot Find Object of TYpe MobileAdsManager"));
  EXPECT_EQ(MobileAdsManager::isInitialized(), std::nullopt) << "the last engine's state stayed";
  EXPECT_EQ(PlayAds::Instance(), nullptr);
  g.start();
  EXPECT_NE(g.manager, nullptr);
  EXPECT_EQ(PlayAds::Instance(), static_cast<PlayAds*>(g.manager));
}
