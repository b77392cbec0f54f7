#include "ads/full_screen_ads.h"

#include "ads/mobile_ads_manager.h"
#include "platform/engine/counts.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/save/file_io.h"
#include "platform/services/device.h"

namespace sf {

namespace {

std::string responseText(const std::optional<ads::ResponseInfo>& r) { return r ? r->text() : std::string(); }

// Runs `fn` only while the manager that owns the wrapper lives (its wrappers live as long):
// the SDK may answer after a test has let the manager go.
template <class F>
auto whileAlive(const Handle<MobileAdsManager>& m, F fn) {
  return [m, fn = std::move(fn)](auto&&... a) {
    if (m) fn(std::forward<decltype(a)>(a)...);
  };
}

// The events every first-loaded ad of a format only logs.
void logEvents(ads::FullScreenAd& ad, const std::string& name, const Handle<MobileAdsManager>& m) {
  ad.onPaid = whileAlive(m, [name](const ads::AdValue& v) { Log::infof("{} paid {} {}.", name, v.micros, v.currency); });
  ad.onImpression = whileAlive(m, [name] { Log::info(name + " recorded an impression."); });
  ad.onClicked = whileAlive(m, [name] { Log::info(name + " was clicked."); });
  ad.onOpened = whileAlive(m, [name] { Log::info(name + " full screen content opened."); });
}

// Counts the ad in `what` when it opens, after what its open event did before.
void countOpens(ads::FullScreenAd& ad, const Handle<MobileAdsManager>& m, int AdCounts::*what) {
  ad.onOpened = [m, what, before = std::move(ad.onOpened)] {
    if (before) before();
    if (m) countUp(adCounts(m->engine()).*what);
  };
}

// Before a slot reload: outside test mode the slot's handle goes back to the SDK.
template <class Ad>
void emptySlot(std::vector<std::shared_ptr<Ad>>& list, int slot, bool test) {
  if (test || slot < 0 || slot >= int(list.size()) || !list[size_t(slot)]) return;
  list[size_t(slot)]->destroy();
  list[size_t(slot)] = nullptr;
}

// A reloaded ad takes its slot (in test mode with an empty list it is appended). Outside test
// mode a different handle that the slot still holds (a second reload of the slot came back
// first) goes back to the SDK instead of being dropped while it is loaded.
template <class Ad>
void fillSlot(std::vector<std::shared_ptr<Ad>>& list, int slot, std::shared_ptr<Ad> ad, bool test) {
  if (test && list.empty()) {
    list.push_back(std::move(ad));
    return;
  }
  if (slot >= int(list.size())) list.resize(size_t(slot) + 1);
  std::shared_ptr<Ad>& at = list[size_t(slot)];
  if (!test && at && at != ad) at->destroy();
  at = std::move(ad);
}

// A load that failed; the network's everyday answers are expected lines, the rest errors.
void loadFailed(const std::string& text, const std::optional<ads::AdError>& error) {
  Log::write(LogLevel::error, text, error && error->expected());
}

// The identifier a slot reload asks for. A slot beyond the designer's list (a second full load
// appended it) takes the identifier at its place counted round the list.
std::string reloadId(const std::vector<std::string>& ids, int slot, bool test, ads::Format f, const char* what) {
  if (test) return ads::testAdUnitId(f);
  SF_FAIL_IF_V(ids.empty(), {}, "{}: no ad unit id to reload slot {} with", what, slot);
  return ids[size_t(std::max(slot, 0)) % ids.size()];
}

}  // namespace

// ---------------------------------------------------------------- rewarded

void RewardedAds::LoadAds() {
  if (useTestAds) {
    RequestAgainRewarded();
    return;
  }
  ads::AdsSdk* sdk = manager ? manager->sdk() : nullptr;
  if (!sdk) return;
  for (const std::string& id : rewardedAdIds) {
    ++pending_;
    sdk->loadRewarded(id, {}, whileAlive(manager, [this](std::shared_ptr<ads::RewardedAd> ad, const std::optional<ads::AdError>& e) {
                        --pending_;
                        firstLoaded(std::move(ad), e);
                      }));
  }
}

void RewardedAds::firstLoaded(std::shared_ptr<ads::RewardedAd> ad, const std::optional<ads::AdError>& error) {
  if (error) {
    loadFailed("Rewarded ad failed to load an ad with error : " + error->text(), error);
    return;
  }
  SF_FAIL_IF(!ad, "Unexpected error: Rewarded load event fired with null ad and null error.");
  Log::info("Rewarded ad loaded with response : " + responseText(ad->responseInfo()));
  rewardedAds.push_back(ad);
  logEvents(*ad, "Rewarded ad", manager);
  countOpens(*ad, manager, &AdCounts::rewardedVideos);
  ad->onClosed = whileAlive(manager, [this] {
    Log::info("Rewarded ad full screen content closed.");
    RequestAgainRewarded();
  });
  ad->onFailedToOpen = whileAlive(manager, [](const ads::AdError& e) {
    Log::error("Rewarded ad failed to open full screen content with error : " + e.text());
  });
}

void RewardedAds::RequestAgainRewarded() { reloadSlot(rewardedIndex); }

void RewardedAds::reloadSlot(int slot) {
  ads::AdsSdk* sdk = manager ? manager->sdk() : nullptr;
  if (!sdk) return;
  emptySlot(rewardedAds, slot, useTestAds);
  const std::string id = reloadId(rewardedAdIds, slot, useTestAds, ads::Format::rewarded, "Rewarded ad");
  if (id.empty()) return;
  ++pending_;
  sdk->loadRewarded(id, {}, whileAlive(manager, [this, slot](std::shared_ptr<ads::RewardedAd> ad, const std::optional<ads::AdError>& e) {
                      --pending_;
                      reloaded(slot, std::move(ad), e);
                    }));
}

void RewardedAds::reloaded(int slot, std::shared_ptr<ads::RewardedAd> ad, const std::optional<ads::AdError>& error) {
  if (!ad || error) {
    loadFailed("rewarded ad failed to load an ad with error : " + (error ? error->text() : std::string()), error);
    return;
  }
  Log::info("rewarded ad loaded with response : " + responseText(ad->responseInfo()));
  fillSlot(rewardedAds, slot, ad, useTestAds);
  countOpens(*ad, manager, &AdCounts::rewardedVideos);
  ad->onClosed = whileAlive(manager, [this] {
    Log::info("rewarded ad closed.");
    RequestAgainRewarded();
  });
}

bool RewardedAds::IsRewardedAvailable() const {
  if (rewardedIndex < 0 || rewardedIndex >= int(rewardedAds.size())) return false;
  const auto& ad = rewardedAds[size_t(rewardedIndex)];
  return ad && ad->canShow();
}

void RewardedAds::ShowAd() {
  if (!manager) return;
  auto* toast = manager->engine().service<Toast>();
  if (rewardedAds.empty()) {
    // Nothing held at all: the player is still told. Once the SDK runs, a list left empty by
    // failed first loads is filled again from here (nothing else would ever retry them).
    if (toast) toast->show(kNoVideoToast);
    if (MobileAdsManager::isInitialized() == true && pending_ == 0) LoadAds();
    return;
  }
  for (size_t i = 0; i < rewardedAds.size(); ++i) {
    const std::shared_ptr<ads::RewardedAd> ad = rewardedAds[i];
    if (ad && ad->canShow()) {
      Log::info("Showing rewarded ad. of Index " + std::to_string(i));
      rewardedIndex = int(i);
      ad->show(whileAlive(manager, [this](const ads::Reward& r) { rewarded(r); }));
      return;
    }
    if (toast) toast->show(kNoVideoToast);
    Log::expectedError("Rewarded ad is not ready yet.");  // the toast has told the player
    // The slot found not ready is the one refilled (not the slot shown last, which may hold a
    // ready video).
    reloadSlot(int(i));
  }
}

void RewardedAds::rewarded(const ads::Reward& reward) {
  Log::infof("Rewarded ad granted a reward: {} {}", reward.amount, reward.type);
  if (manager) countUp(adCounts(manager->engine()).rewards);
  // Every feature that hears the grant acts on it (the courier pays, a pad opens, a station
  // raises a level): what they save is one commit.
  if (MobileAdsManager* m = MobileAdsManager::Instance()) {
    save::CommitGroup commit;
    m->onRewardedAdComplete.raise();
  }
  RequestAgainRewarded();
}

// ---------------------------------------------------------------- interstitial

void InterstitialAds::LoadAds() {
  if (useTestAds) {
    ReInitializeInit();
    return;
  }
  ads::AdsSdk* sdk = manager ? manager->sdk() : nullptr;
  if (!sdk) return;
  for (const std::string& id : interstialAdsIds)
    sdk->loadInterstitial(id, {}, whileAlive(manager, [this](std::shared_ptr<ads::InterstitialAd> ad, const std::optional<ads::AdError>& e) {
                            firstLoaded(std::move(ad), e);
                          }));
}

void InterstitialAds::firstLoaded(std::shared_ptr<ads::InterstitialAd> ad, const std::optional<ads::AdError>& error) {
  if (error) return;  // a failed first load leaves no trace
  if (!ad) {
    Log::info("Interstitial ad failed to load.");
    return;
  }
  Log::info("Interstitial ad loaded with response : " + responseText(ad->responseInfo()));
  interstialAds.push_back(ad);
  logEvents(*ad, "Interstitial ad", manager);
  countOpens(*ad, manager, &AdCounts::interstitials);
  ad->onClosed = whileAlive(manager, [this] {
    ReInitializeInit();
    Log::info("Interstitial ad full screen content closed.");
  });
  ad->onFailedToOpen = whileAlive(manager, [this](const ads::AdError& e) {
    ReInitializeInit();
    Log::error("Interstitial ad failed to open full screen content with error : " + e.text());
  });
}

void InterstitialAds::ReInitializeInit() {
  ads::AdsSdk* sdk = manager ? manager->sdk() : nullptr;
  if (!sdk) return;
  Log::info("Loading the interstitial ad.");
  const int slot = initAdIndex;
  emptySlot(interstialAds, slot, useTestAds);
  const std::string id = reloadId(interstialAdsIds, slot, useTestAds, ads::Format::interstitial, "Interstitial ad");
  if (id.empty()) return;
  sdk->loadInterstitial(id, {}, whileAlive(manager, [this, slot](std::shared_ptr<ads::InterstitialAd> ad, const std::optional<ads::AdError>& e) {
                          reloaded(slot, std::move(ad), e);
                        }));
}

void InterstitialAds::reloaded(int slot, std::shared_ptr<ads::InterstitialAd> ad, const std::optional<ads::AdError>& error) {
  if (!ad || error) {
    loadFailed("interstitial ad failed to load an ad with error : " + (error ? error->text() : std::string()), error);
    return;
  }
  Log::info("Interstitial ad loaded with response : " + responseText(ad->responseInfo()));
  fillSlot(interstialAds, slot, ad, useTestAds);
  countOpens(*ad, manager, &AdCounts::interstitials);
  ad->onClosed = whileAlive(manager, [this] {
    Log::info("Interstitial ad closed.");
    ReInitializeInit();
  });
}

void InterstitialAds::ShowInterstitial() {
  for (const auto& ad : interstialAds)
    if (ad && ad->canShow()) {
      const std::shared_ptr<ads::InterstitialAd> keep = ad;  // the list may change under the call
      keep->show();
      return;
    }
  LoadAds();
}

// ---------------------------------------------------------------- app open

int64_t AppOpenAds::now() const {
  if (const Clock* c = manager ? manager->engine().service<Clock>() : nullptr) return c->now();
  return SystemClock().now();
}

void AppOpenAds::LoadAppOpenAds() {
  ads::AdsSdk* sdk = manager ? manager->sdk() : nullptr;
  if (!sdk) return;
  for (const std::string& entry : admobAppOpenId)
    sdk->loadAppOpen(testAppOpen ? ads::testAdUnitId(ads::Format::appOpen) : entry, {},
                     whileAlive(manager, [this](std::shared_ptr<ads::AppOpenAd> ad, const std::optional<ads::AdError>& e) {
                       firstLoaded(std::move(ad), e);
                     }));
}

void AppOpenAds::firstLoaded(std::shared_ptr<ads::AppOpenAd> ad, const std::optional<ads::AdError>& error) {
  if (error) {
    loadFailed("App open ad failed to load an ad with error : " + error->text(), error);
    return;
  }
  SF_FAIL_IF(!ad, "Unexpected error: App open ad load event fired with  null ad and null error.");
  Log::info("App open ad loaded with response : " + responseText(ad->responseInfo()));
  appOpenAds.push_back(ad);
  expireAt_ = now() + TIMEOUT;
  _expireTime = localTimeAt(expireAt_);
  logEvents(*ad, "App open ad", manager);
  countOpens(*ad, manager, &AdCounts::appOpens);
  ad->onClosed = whileAlive(manager, [this] {
    Log::info("App open ad full screen content closed.");
    LoadAppOpenAds();
  });
  ad->onFailedToOpen = whileAlive(manager, [](const ads::AdError& e) {
    Log::error("App open ad failed to open full screen content with error : " + e.text());
  });
}

void AppOpenAds::ShowAppOpenAd() {
  const int64_t t = now();
  for (const auto& ad : appOpenAds)
    if (ad && ad->canShow() && t < expireAt_) {
      Log::info("Showing app open ad. of High");
      const std::shared_ptr<ads::AppOpenAd> keep = ad;
      keep->show();
      return;
    }
  LoadAppOpenAds();
  Log::expectedError("App open ad is not ready yet.");
}

}  // namespace sf
