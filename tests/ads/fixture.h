#pragma once
// An engine with the recording ads SDK at exact timings, headless services with a recording
// toast and address opener and a settable clock, and scenes that hold an ads manager.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ads/mobile_ads_manager.h"
#include "platform/ads/recording.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/services/clock.h"
#include "platform/services/device.h"
#include "platform/services/headless.h"
#include "tests/ads_sdk/fixture.h"
#include "tests/support/status.h"

namespace sf::test {

inline const std::string kRewarded1 = "game/rewarded-1";
inline const std::string kRewarded2 = "game/rewarded-2";
inline const std::string kInterstitial1 = "game/interstitial-1";
inline const std::string kInterstitial2 = "game/interstitial-2";
inline const std::string kAppOpen = "game/app-open";
inline const std::string kMenuBanner = "game/banner-menu";
inline const std::string kPlayBanner = "game/banner-play";
inline const std::string kRectangle = "game/rectangle";

// The designer values of the tests' manager: one identifier per format, no test mode.
inline void designerValues(MobileAdsManager& m) {
  m.privacyPolicyLink = "https://shop.example.net/privacy";
  m.applicationIdentifier = "net.example.shop";
  m.storeHost = "apps.example.net";
  m.rewardedAd.rewardedAdIds = {kRewarded1};
  m.interstitialAd.interstialAdsIds = {kInterstitial1};
  m.appOpenAds.admobAppOpenId = {kAppOpen};
  m.bannerAds.admobBannerIds = {kMenuBanner, kPlayBanner};
  m.rectangleAds.admobRectangleIds = {kRectangle};
  m.mainMenuBannerAdPosition = ads::AdPosition::top;
  m.mainMenuBannerAdType = BannerAdType::SmartBanner;
  m.gamePlayBannerAdPosition = ads::AdPosition::bottom;
  m.gamePlayBannerAdType = BannerAdType::SimpleBanner;
  m.rectangleAdPosition = ads::AdPosition::center;
}

struct AdsGame {
  static constexpr float kDt = 1.f / 60.f;
  Engine engine;
  std::shared_ptr<ads::RecordingAds> sdk;
  std::shared_ptr<RecordingToast> toast = std::make_shared<RecordingToast>();
  std::shared_ptr<RecordingAddressOpener> opener = std::make_shared<RecordingAddressOpener>();
  std::shared_ptr<SimulatedClock> clock;
  LogCapture log;
  MobileAdsManager* manager = nullptr;

  // Consent is not required unless a region says so.
  static ads::AdsSettings settings(ads::Region region = ads::Region::other) {
    ads::AdsSettings s = ads::test::exactSettings();
    s.region = region;
    return s;
  }

  // `folder` keeps the consent answer; null keeps it in memory.
  explicit AdsGame(ads::AdsSettings s = settings(), const DataFolder* folder = nullptr) {
    installHeadlessServices(engine, nullptr);
    engine.setService<Toast>(toast);
    engine.setService<AddressOpener>(opener);
    clock = std::make_shared<SimulatedClock>(engine, toInstant(*LocalTime::parse("2027-01-05T09:00")));
    engine.setService<Clock>(clock);
    sdk = std::make_shared<ads::RecordingAds>(engine, std::move(s), 1, folder);
    ads::installSimulatedAds(engine, sdk);
  }

  // A scene of that name with a manager (the designer values, then `configure`), and whatever
  // `more` adds to it.
  void scene(const std::string& name, std::function<void(MobileAdsManager&)> configure = {},
             std::function<void(Scene&)> more = {}) {
    engine.registerScene(name, [configure, more] {
      return std::make_unique<FunctionSceneSource>([configure, more](Scene& s) {
        auto* m = s.create("adsManager")->add<MobileAdsManager>();
        designerValues(*m);
        if (configure) configure(*m);
        if (more) more(s);
      });
    });
  }
  // A scene without a manager.
  void plainScene(const std::string& name, std::function<void(Scene&)> more = {}) {
    engine.registerScene(name, [more] {
      return std::make_unique<FunctionSceneSource>([more](Scene& s) {
        if (more) more(s);
      });
    });
  }
  // Loads a manager's scene; the manager is the one Instance finds.
  MobileAdsManager* start(std::function<void(MobileAdsManager&)> configure = {}, std::function<void(Scene&)> more = {}) {
    scene("Ads", std::move(configure), std::move(more));
    EXPECT_TRUE(succeeded(engine.loadScene("Ads")));
    manager = MobileAdsManager::Instance();
    return manager;
  }
  // Starts, and runs until consent, initialisation and the first loads are through.
  MobileAdsManager* ready(std::function<void(MobileAdsManager&)> configure = {}) {
    start(std::move(configure));
    wait(3);
    EXPECT_EQ(MobileAdsManager::isInitialized(), std::optional<bool>(true));
    return manager;
  }

  double now() const { return engine.time().unscaledTime; }
  void frame() { engine.frame(kDt); }
  // Frames until `seconds` of real time have passed (game time stands still under an ad).
  void wait(double seconds) {
    const double end = now() + seconds - 1e-6;
    while (now() < end) frame();
  }
  // Shows nothing more until the SDK's full-screen ad is open; false when none came.
  bool untilOnScreen(double atMost = 2) {
    const double end = now() + atMost;
    while (now() < end && !(sdk->fullScreen() && sdk->coversGame())) frame();
    return sdk->fullScreen().has_value();
  }
  // Waits for the close button and presses it; the close arrives a frame later.
  void closeAd() {
    for (int i = 0; i < 60 * 30 && !(sdk->fullScreen() && sdk->fullScreen()->closeAvailable); ++i) frame();
    ASSERT_TRUE(sdk->pressClose());
    frame();
    frame();
  }
  // The log lines from the first one that contains `from` on.
  std::vector<std::string> linesFrom(const std::string& from) const {
    std::vector<std::string> out;
    for (const std::string& t : log.texts())
      if (!out.empty() || t.find(from) != std::string::npos) out.push_back(t);
    return out;
  }
  bool logged(const std::string& text) const { return log.contains(text); }
  bool loggedError(const std::string& text) const {
    for (const std::string& e : log.errors())
      if (e == text) return true;
    return false;
  }
};

}  // namespace sf::test
