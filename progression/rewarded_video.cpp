#include "progression/rewarded_video.h"

#include <optional>

#include "platform/engine/object.h"

namespace sf {
namespace {
std::optional<RewardedVideoHook>& hook() {
  static std::optional<RewardedVideoHook> h;
  return h;
}
}  // namespace

// Until the ads manager is part of the build there is no video to offer and no reward event.
bool rewardedAvailable() {
  if (hook()) return hook()->available && hook()->available();
  return false;
}

void showRewarded() {
  if (hook() && hook()->show) hook()->show();
}

Event<>* rewardEvent() { return hook() ? hook()->event : nullptr; }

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
