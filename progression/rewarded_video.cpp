#include "progression/rewarded_video.h"

#include <optional>

#include "ads/mobile_ads_manager.h"
#include "platform/engine/object.h"

namespace sf {
namespace {
std::optional<RewardedVideoHook>& hook() {
  static std::optional<RewardedVideoHook> h;
  return h;
}
}  // namespace

// A missing ads manager means no videos (its accessor logs so).
bool rewardedAvailable() {
  if (hook()) return hook()->available && hook()->available();
  MobileAdsManager* m = MobileAdsManager::Instance();
  return m && m->IsRewardedAvailable();
}

void showRewarded() {
  if (hook()) {
    if (hook()->show) hook()->show();
    return;
  }
  if (MobileAdsManager* m = MobileAdsManager::Instance()) m->ShowRewardedAd();
}

Event<>* rewardEvent() {
  if (hook()) return hook()->event;
  MobileAdsManager* m = MobileAdsManager::Instance();
  return m ? &m->onRewardedAdComplete : nullptr;
}

void setRewardedVideoHook(const RewardedVideoHook& h) { hook() = h; }
void clearRewardedVideoHook() { hook().reset(); }

void RewardListener::listen(const Component& owner, std::function<void()> fn) {
  Event<>* ev = rewardEvent();
  if (!ev || ev == event_) return;
  // The event changed under us (a new stand-in): the old one is not ours to touch any more.
  event_ = ev;
  id_ = ev->add(owner, std::move(fn));
}

void RewardListener::stop() {
  if (event_ && rewardEvent() == event_) event_->remove(id_);
  event_ = nullptr;
  id_ = 0;
}

}  // namespace sf
