#include "progression/onner_objects.h"

#include <algorithm>
#include <string>

#include "carriers/player.h"
#include "checkout/cash_counter.h"
#include "platform/data/registry.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/physics.h"
#include "platform/save/file_io.h"
#include "platform/services/device.h"
#include "platform/services/particles.h"
#include "platform/ui/widgets.h"
#include "progression/progress_stats.h"
#include "state/feedback.h"
#include "state/game_manager.h"
#include "state/inventory.h"
#include "state/sound_link.h"
#include "state/tutorial_link.h"
#include "store/room_manager.h"

namespace sf {

SF_REGISTER_TYPE(OnnerObjects);

void OnnerObjects::describe(TypeBuilder<OnnerObjects>& t) {
  t.fields(SF_MEMBERS(typeOfObj, room, roomNo, StackNo, allCashierUnlocks, roomNoToUnlock, remaintext, roomShowText,
                      cashCounterText, price, priceSlider, playerLerpPos, deductionAmount, item, cashInventory,
                      VendingMachineOnnerNo, collectingMoney, tutTaskId, tutorialLink, displayName))
      .field(SF_MEMBER(price)).unit("cash").min(0)
      .field(SF_MEMBER(deductionAmount)).unit("cash a frame").min(0)
      .state(SF_MEMBERS(gm, collecting, time))
      .ops(SF_MEMBERS(GiveReward));
}
namespace {

bool isPlayer(const Collider& c) { return c.object().tag == "Player"; }

ParticleEffect* playerCashEffect() { return Player::instance ? Player::instance->playerCash : nullptr; }

void setActive(SceneObject* o, bool on) {
  if (o) o->setActive(on);
}

}  // namespace

void OnnerObjects::onActivated() {
  // Once per pad, not once per activation: a pad shown twice would otherwise unlock twice per
  // reward. The listener ends with the pad.
  reward_.listen(*this, [this] { GiveReward(); });
}

void OnnerObjects::onFirstActivated() {
  gm = GameManager::instance;
  if (!gm) Log::errorf("pad {}: no game manager in the scene", object().name);
  opens_ = checkTarget();
  if (priceSlider) priceSlider->maxValue = float(price);
  int paid = 0;
  if (cashInventory) {
    cashInventory->Load();
    paid = cashInventory->firstAmount();
  } else {
    Log::errorf("pad {}: no cash container; what is paid in is not kept", object().name);
  }
  if (priceSlider) priceSlider->setValue(float(paid));
  playerValue = float(paid);
  if (typeOfObj == OnnerType::room) setActive(roomShowText, true);
  if (typeOfObj == OnnerType::counter) setActive(cashCounterText, true);
  refreshLabel();
}

void OnnerObjects::refreshLabel() {
  if (!remaintext) return;
  // What is still to pay, not where the easing bar happens to be: a label read while the bar
  // trails (or after the player stepped off) would state a wrong price.
  const float paid = cashInventory ? float(cashInventory->firstAmount()) : std::min(playerValue, float(price));
  remaintext->text = "$" + std::to_string(static_cast<long long>(std::max(float(price) - paid, 0.f)));
}

void OnnerObjects::onFrame() {
  const float dt = engine().deltaTime();
  if (collecting) {
    const int wallet = gm ? gm->playerCoins : 0;
    // A wallet that holds less than the step would stop the pad while the player still has
    // cash: go back to the first step, as a wallet running low does during a transfer.
    if (deductionAmount > float(wallet)) deductionAmount = kStartStep;
    if (deductionAmount <= float(wallet)) {
      transferStep();
      if (collectingMoney) {
        if (ParticleEffect* fx = playerCashEffect(); fx && !fx->isPlaying()) fx->play();
        sound::startCollecting();
      }
    } else if (collectingMoney) {
      stopCashEffect();
    }
  }
  if (priceSlider && priceSlider->value != playerValue) {
    const float v = priceSlider->value;
    priceSlider->setValue(v + (playerValue - v) * std::clamp(dt * 3.f, 0.f, 1.f));
  }
}

void OnnerObjects::transferStep() {
  playerValue += deductionAmount;
  // The step that would pass the price moves nothing, yet the bar still fills to the price.
  if (playerValue <= float(price)) {
    const int step = static_cast<int>(deductionAmount);
    // The pad's file and the wallet's: one commit, made up to once a frame, so it outlives a kill
    // of the game but is not flushed for a power cut.
    save::CommitGroup commit(save::Durability::kill);
    if (cashInventory) {
      cashInventory->AddItem(item, step);
      cashInventory->Save();
    }
    if (gm) gm->spendCash(step, spending());
    refreshLabel();
    feedback::paid(object(), object().position(), step);
  }
  time += engine().deltaTime();
  if (time > 1.f) {
    time = 0;
    deductionAmount = float(price) - playerValue < 500.f ? kStartStep : deductionAmount * 2.f;
  }
  if (gm && gm->playerCoins < 100) deductionAmount = kStartStep;
}

bool OnnerObjects::checkTarget() const {
  // A pad that can open nothing would take the cash and vanish; it stays, with one line.
  if (typeOfObj != OnnerType::stack && typeOfObj != OnnerType::counter) return true;
  SF_FAIL_IF_V(!room, false, "pad {}: no room to unlock in", object().name);
  if (typeOfObj == OnnerType::counter && allCashierUnlocks) return true;
  const bool section = roomNo >= 0 && size_t(roomNo) < room->rooms.size();
  if (section && typeOfObj == OnnerType::counter) return true;
  if (section && StackNo >= 0 && size_t(StackNo) < room->rooms[size_t(roomNo)].stacks.size()) return true;
  Log::errorf("pad {}: room {} has no {} {}/{}", object().name, room->object().name,
              typeOfObj == OnnerType::counter ? "section" : "shelf", roomNo, StackNo);
  return false;
}

bool OnnerObjects::barFull() const { return priceSlider && priceSlider->value >= float(price) - kFullMargin; }

void OnnerObjects::onTriggerStay(Collider& other) {
  if (!isPlayer(other)) return;
  collecting = true;
  // A completion saves the room (or the game manager's rooms), the tutorial and what opens
  // with them: one commit.
  save::CommitGroup commit;
  switch (typeOfObj) {
    case OnnerType::stack:
      if (barFull() && opens_ && room) completeStack();
      break;
    case OnnerType::counter:
      if (barFull() && opens_ && room) completeCounter();
      break;
    case OnnerType::room:
      if (barFull() && gm) completeRoom();
      break;
    case OnnerType::adVending:
      if (!adViewOnce && rewardedAvailable()) {
        adViewOnce = true;
        showRewarded();
      }
      break;
  }
}

void OnnerObjects::onTriggerLeave(Collider& other) {
  if (!isPlayer(other)) return;
  collecting = false;
  stopCashEffect();
}

void OnnerObjects::completeStack() {
  sound::stackUnlocked();
  room->StackUnlocked(roomNo, StackNo);
  opened();
  vibrate();
  collecting = false;
  pullPlayer();
  room->Save();
  stopCashEffect();
  if (tutorialLink) tutorial::report(tutTaskId);
  feedback::opened(Opening::pad, object().position());
  object().setActive(false);
}

void OnnerObjects::completeCounter() {
  RoomManager& r = *room;
  const int first = allCashierUnlocks ? 0 : roomNo;
  const int last = allCashierUnlocks ? int(r.rooms.size()) - 1 : roomNo;
  for (int i = first; i <= last; ++i) {
    Stacks& section = r.rooms[size_t(i)];
    section.isCounterAvailable = true;
    if (auto* counter = dynamic_cast<Component*>(section.cashCounter.get())) counter->object().setActive(true);
    if (r.saving.rooms && size_t(i) < r.saving.rooms->size() && (*r.saving.rooms)[size_t(i)])
      (*r.saving.rooms)[size_t(i)]->isCounterAvailaible = true;
    else
      Log::errorf("pad {}: the saved record of room {} has no section {}", object().name, r.object().name, i);
    // The other sections' pads would be hidden by the next load; hide them now.
    if (allCashierUnlocks && section.cashOnner != &object()) setActive(section.cashOnner, false);
  }
  opened();
  pullPlayer();
  stopCashEffect();
  vibrate();
  collecting = false;
  if (tutorialLink) tutorial::report(tutTaskId);
  vibrate();
  r.Save();
  sound::counterUnlocked();
  feedback::opened(Opening::pad, object().position());
  object().setActive(false);
}

void OnnerObjects::completeRoom() {
  stopCashEffect();
  if (tutorialLink) tutorial::report(tutTaskId);
  vibrate();
  collecting = false;
  sound::roomUnlocked();
  gm->unlockRoom(roomNoToUnlock);
  opened();
  feedback::opened(Opening::pad, object().position());
  if (roomNoToUnlock >= 0 && size_t(roomNoToUnlock) < gm->roomManagers.size())
    if (const SceneObject* shop = gm->roomManagers[size_t(roomNoToUnlock)].room) feedback::opened(Opening::shop, shop->position());
  object().setActive(false);
}

void OnnerObjects::GiveReward() {
  if (!adViewOnce) return;
  save::CommitGroup commit;
  // One unlock per video: a later reward for another feature must not unlock it again.
  adViewOnce = false;
  if (gm) gm->VendingMachineUnlocked(VendingMachineOnnerNo);
  opened();
  sound::stopCollecting();
  sound::counterUnlocked();
  feedback::opened(Opening::pad, object().position());
}

Spending OnnerObjects::spending() const {
  switch (typeOfObj) {
    case OnnerType::room: return Spending::roomPad;
    case OnnerType::stack: return Spending::shelfPad;
    case OnnerType::counter: return Spending::counterPad;
    case OnnerType::adVending: return Spending::vendingPad;
  }
  return Spending::other;
}

void OnnerObjects::opened() {
  const std::string& place = object().key().empty() ? object().name : object().key();
  progressStats(engine()).padsOpened.push_back(displayName.empty() ? place : displayName);
}

void OnnerObjects::pullPlayer() {
  Player* p = Player::instance;
  if (!p) return;
  p->pointToGO = playerLerpPos;
  p->canLerp = true;
  p->lerpFalse();
}

void OnnerObjects::stopCashEffect() {
  if (ParticleEffect* fx = playerCashEffect()) fx->stop();
  // Also when the player steps off or the pad completes: the loop would otherwise go on.
  sound::stopCollecting();
}

void OnnerObjects::vibrate() {
  if (Haptics* h = engine().service<Haptics>()) h->pulse(0.5f, 0.7f);
}

}  // namespace sf
