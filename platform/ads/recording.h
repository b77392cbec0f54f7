#pragma once
// Test double: the simulation, recording every call the game makes to the SDK and its handles
// (in order, with what was passed) before it is carried out.
#include <string>
#include <string_view>
#include <vector>

#include "platform/ads/simulated.h"

namespace sf::ads {

class RecordingAds : public SimulatedAds {
 public:
  struct Call {
    std::string what;    // the operation: "initialize", "loadRewarded", "show", ...
    std::string detail;  // what it was given: the ad unit, "rewarded sim-test/rewarded #3", ...
  };
  using SimulatedAds::SimulatedAds;

  std::vector<Call> calls;
  int count(std::string_view what) const;
  std::vector<std::string> details(std::string_view what) const;
  // The operations in order ("initialize", "loadRewarded", ...).
  std::vector<std::string> whats() const;

  void setRequestConfiguration(const RequestConfiguration& config) override;
  void setAppPauseOnFullScreen(bool pause) override;
  void setEventsOnMainThread(bool mainThread) override;
  void initialize(InitCallback done) override;
  void requestConsentInfoUpdate(ConsentCallback done) override;
  void loadAndShowConsentFormIfRequired(ConsentCallback done) override;
  void gatherConsent(ConsentCallback done) override;
  void showPrivacyOptionsForm(ConsentCallback done) override;
  void resetConsent() override;
  void loadInterstitial(const std::string& adUnitId, const AdRequest& request,
                        LoadCallback<InterstitialAd> done) override;
  void loadRewarded(const std::string& adUnitId, const AdRequest& request, LoadCallback<RewardedAd> done) override;
  void loadAppOpen(const std::string& adUnitId, const AdRequest& request, LoadCallback<AppOpenAd> done) override;
  std::shared_ptr<BannerView> createBannerView(const std::string& adUnitId, AdSize size, AdPosition position) override;
  int addAppStateListener(std::function<void(AppState)> listener) override;
  void removeAppStateListener(int id) override;

 protected:
  void show(FullScreenAd& ad, RewardCallback onReward) override;
  void destroy(FullScreenAd& ad) override;
  void load(BannerView& view, const AdRequest& request) override;
  void show(BannerView& view) override;
  void hide(BannerView& view) override;
  void destroy(BannerView& view) override;

 private:
  void record(std::string what, std::string detail = {}) { calls.push_back({std::move(what), std::move(detail)}); }
};

}  // namespace sf::ads
