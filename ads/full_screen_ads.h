#pragma once
// The full-screen formats: rewarded videos, interstitials and app-open ads. Each wrapper is a
// plain object owned by the ads manager, with the designer's ad-unit identifiers and test
// flag; it keeps a list of loaded ads, shows the first ready one when asked, replaces what was
// used, and writes a log line for every event of the SDK.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ads/sdk.h"
#include "platform/engine/handle.h"
#include "platform/services/clock.h"

namespace sf {

class MobileAdsManager;

// What the player reads when a rewarded video was asked for and none is ready.
inline constexpr const char* kNoVideoToast = "Sorry! No video is available right Now. Try Again Later";

struct RewardedAds {
  std::vector<std::string> rewardedAdIds;
  bool useTestAds = false;
  // In order of completion; an entry is empty while its slot is being refilled.
  std::vector<std::shared_ptr<ads::RewardedAd>> rewardedAds;
  int rewardedIndex = 0;  // the slot shown last; the slot reload refills it
  SF_RECORD(RewardedAds, rewardedAdIds, useTestAds, rewardedIndex)
  SF_RECORD_STATE(rewardedIndex)

  // Full load: one request per identifier (in test mode, one slot reload).
  void LoadAds();
  bool IsRewardedAvailable() const;
  // Shows the first ready video; the reward arrives as the manager's onRewardedAdComplete.
  void ShowAd();
  // Slot reload of slot rewardedIndex.
  void RequestAgainRewarded();

  Handle<MobileAdsManager> manager;  // the owner; set when the manager is created

 private:
  void reloadSlot(int slot);
  void firstLoaded(std::shared_ptr<ads::RewardedAd> ad, const std::optional<ads::AdError>& error);
  void reloaded(int slot, std::shared_ptr<ads::RewardedAd> ad, const std::optional<ads::AdError>& error);
  void rewarded(const ads::Reward& reward);
  int pending_ = 0;  // requests not answered yet
};

struct InterstitialAds {
  std::vector<std::string> interstialAdsIds;
  bool useTestAds = false;
  int initAdIndex = 0;  // the slot every slot reload refills; nothing changes it
  std::vector<std::shared_ptr<ads::InterstitialAd>> interstialAds;
  SF_RECORD(InterstitialAds, interstialAdsIds, useTestAds, initAdIndex)
  SF_RECORD_STATE(initAdIndex)

  void LoadAds();
  // The first ready ad, without a log line; with none ready, a full load.
  void ShowInterstitial();
  // Slot reload of slot initAdIndex.
  void ReInitializeInit();

  Handle<MobileAdsManager> manager;

 private:
  void firstLoaded(std::shared_ptr<ads::InterstitialAd> ad, const std::optional<ads::AdError>& error);
  void reloaded(int slot, std::shared_ptr<ads::InterstitialAd> ad, const std::optional<ads::AdError>& error);
};

struct AppOpenAds {
  // How long after the last successful load an app-open ad may be shown.
  static constexpr int64_t TIMEOUT = 60 * 60;  // seconds

  std::vector<std::string> admobAppOpenId;
  bool testAppOpen = false;
  std::vector<std::shared_ptr<ads::AppOpenAd>> appOpenAds;  // only grows
  LocalTime _expireTime;  // after it no app-open ad is shown
  SF_RECORD(AppOpenAds, admobAppOpenId, testAppOpen)

  // One request per identifier (in test mode each with the test identifier), each appended.
  void LoadAppOpenAds();
  // The first ready ad while the last load is under an hour old; otherwise a full load.
  void ShowAppOpenAd();

  Handle<MobileAdsManager> manager;

 private:
  void firstLoaded(std::shared_ptr<ads::AppOpenAd> ad, const std::optional<ads::AdError>& error);
  int64_t now() const;
  int64_t expireAt_ = 0;  // _expireTime as an instant: a change of summer time moves neither
};

}  // namespace sf
