#pragma once
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/ads/recording.h"
#include "platform/engine/engine.h"

namespace sf::ads::test {

// Settings with exact latencies and no chance in them, so traces can be asserted.
inline AdsSettings exactSettings() {
  AdsSettings s;
  s.latencyJitter = 0;
  s.networkErrors = 0;
  s.consentLatency = 0.5f;
  s.formLatency = 0.25f;
  s.initLatency = 0.5f;
  s.closeDelay = 5;
  s.videoLength = 15;
  s.clickAway = 2;
  for (Format f : {Format::banner, Format::mediumRectangle, Format::interstitial, Format::rewarded, Format::appOpen}) {
    s.of(f).latency = 1;
    s.of(f).fill = 1;
    s.of(f).refresh = 0;
  }
  return s;
}

// An engine at 60 frames a second with the recording SDK installed.
struct AdsWorld {
  static constexpr float kDt = 1.f / 60.f;
  Engine engine;
  std::shared_ptr<RecordingAds> sdk;
  std::vector<std::string> trace;
  double origin = 0;  // real time the marks count from

  explicit AdsWorld(AdsSettings s = exactSettings(), uint64_t seed = 1, const DataFolder* folder = nullptr) {
    engine.beginScene("ads");
    engine.startScene();
    sdk = std::make_shared<RecordingAds>(engine, std::move(s), seed, folder);
    installSimulatedAds(engine, sdk);
  }
  double now() const { return engine.time().unscaledTime; }
  // Runs frames until `seconds` of real time have passed.
  void wait(double seconds) {
    const double end = now() + seconds - 1e-6;
    while (now() < end) engine.frame(kDt);
  }
  void frame() { engine.frame(kDt); }
  // A trace entry stamped with the real time since `origin`, in hundredths of seconds.
  void mark(const std::string& what) { trace.push_back(fmt::format("{}@{}", what, int((now() - origin) * 100 + 0.5))); }

  // Initialises and runs until it is done.
  void initialise() {
    sdk->initialize([](const std::optional<InitStatus>&) {});
    wait(sdk->settings().initLatency + 0.05);
    ASSERT_TRUE(sdk->initialized());
  }

  template <class Ad>
  std::shared_ptr<Ad> loadOne(const std::string& unit);
};

template <class Ad>
std::shared_ptr<Ad> AdsWorld::loadOne(const std::string& unit) {
  auto got = std::make_shared<std::shared_ptr<Ad>>();  // outlives this call if the answer never comes
  auto done = [got](std::shared_ptr<Ad> ad, const std::optional<AdError>&) { *got = std::move(ad); };
  if constexpr (std::is_same_v<Ad, RewardedAd>) sdk->loadRewarded(unit, {}, done);
  if constexpr (std::is_same_v<Ad, InterstitialAd>) sdk->loadInterstitial(unit, {}, done);
  if constexpr (std::is_same_v<Ad, AppOpenAd>) sdk->loadAppOpen(unit, {}, done);
  for (int i = 0; i < 60 * 30 && !*got; ++i) frame();
  return *got;
}

}  // namespace sf::ads::test
