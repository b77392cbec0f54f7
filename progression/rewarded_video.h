#pragma once
// The one place the progression features reach the rewarded video of the ads manager: whether a
// video can be shown, asking for one, and the event raised once for every granted reward.
#include <functional>

#include "platform/engine/event.h"

namespace sf {

class Component;

bool rewardedAvailable();
// Returns at once; a granted reward arrives later through rewardEvent().
void showRewarded();
// The reward event, or null while there is no ads manager to raise it.
Event<>* rewardEvent();

// A behaviour's listener on the reward event: listen() adds it once (again only after stop()),
// and it ends by itself when the owner is destroyed.
class RewardListener {
 public:
  void listen(const Component& owner, std::function<void()> fn);
  void stop();
  bool listening() const { return event_ != nullptr; }

 private:
  Event<>* event_ = nullptr;
  Event<>::Id id_ = 0;
};

// Tests stand in for the ads manager: their own event, availability and show request, used
// instead of the manager while set.
struct RewardedVideoHook {
  Event<>* event = nullptr;
  std::function<bool()> available;
  std::function<void()> show;
};
void setRewardedVideoHook(const RewardedVideoHook& hook);
void clearRewardedVideoHook();

}  // namespace sf
