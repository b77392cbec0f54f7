/*
 * Bills the customer at the head of a queue and passes the takings to a cash stack. Contact with
 * the head customer opens and checks the billing in onTriggerStay, while onFrame advances the
 * clock it checks. When the time is up, customerCleared() pays the stack, takes the head off the
 * queue and sends the rest to their new places. cashierAvailaible gates the billing contact:
 * CashierUnlocked() sets it for a hired cashier, PlayerAsAcashier for a player who steps into the
 * area. customerNo has to keep step with the size of cust, because it doubles as the index of a
 * newcomer.
 */
#include "checkout/cash_counter.h"

#include <algorithm>

#include "checkout/cash_stack.h"
#include "platform/data/registry.h"
#include "platform/engine/counts.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/physics.h"
#include "platform/services/animator.h"
#include "platform/services/audio.h"
#include "platform/ui/widgets.h"
#include "state/stats.h"
#include "state/tutorial_link.h"
#include "state/upgrade_effect.h"
#include "store/customer.h"
#include "store/room_manager.h"

namespace sf {

SF_REGISTER_TYPE(CashCounter);
SF_REGISTER_TYPE(PlayerAsAcashier);

void CashCounter::describe(TypeBuilder<CashCounter>& t) {
  t.fields(SF_MEMBERS(roomManager, totalCashCapacity, currentCashCapacity, cashInCounter, cashCapacityLevels,
                      currentCash, cashStack, cashierAvailaible, fastestTime, currentCollectingTime,
                      timeLevels, currenttime, positons, cashier, anim, playerCashierCollider, sliderObject,
                      slider, speedUpgrade, speedUpgradeparticles, CapacityUpgrade, CapacityUpgradeparticles,
                      uiParentImages, cashInClip))
      .field(SF_MEMBER(totalCashCapacity)).unit("cash pieces").min(0)
      .field(SF_MEMBER(currentCashCapacity)).unit("cash pieces").min(0)
      .field(SF_MEMBER(cashCapacityLevels)).unit("cash pieces").min(0).entries(5)
      .field(SF_MEMBER(currentCash)).unit("level").range(0, 4)
      .field(SF_MEMBER(fastestTime)).unit("seconds").min(0)
      .field(SF_MEMBER(currentCollectingTime)).unit("seconds").min(0)
      .field(SF_MEMBER(timeLevels)).unit("seconds").above(0).entries(5)
      .field(SF_MEMBER(currenttime)).unit("level").range(0, 4)
      .state(SF_MEMBERS(cust, customerNo, collecting, time, oncePlayanim, cashCounterSource))
      .ops(SF_MEMBERS(SpeedSetter, CapacitySetter, UpgradeSpeedParticles, UpgradeCapacityParticles,
                      CashierUnlocked, Cashierlocked, customerCleared));
}

void PlayerAsAcashier::describe(TypeBuilder<PlayerAsAcashier>& t) {
  t.fields(SF_MEMBERS(cashDesk, tutorialLink, tutTaskNo));
}

namespace {

// Through the customer interface, as the room sends its customers.
void sendTo(IObserver* c, SceneObject* place) {
  if (c) c->PositionSetter(place);
}

}  // namespace

void CashCounter::onFirstActivated() {
  // The stack checks its own copy of the capacity, so the counter hands it over here and again in
  // CapacitySetter().
  if (cashStack) cashStack->currentCapacity = currentCashCapacity;
  cashCounterSource = object().get<AudioSource>();
}

void CashCounter::onFrame() {
  if (!collecting) return;
  time += engine().deltaTime();
  // The bar takes plain seconds, since onTriggerStay sets its maximum to currentCollectingTime.
  if (slider) slider->setValue(time);
}

void CashCounter::onTriggerStay(Collider& other) {
  if (other.object().tag != "customer") return;
  if (!cashierAvailaible) return;
  // Only the head of the queue is billed: anyone else passing through is not looked at.
  Customer* head = cust.empty() ? nullptr : cust.front().get();
  if (!head || &head->object() != &other.object()) return;
  customer_ = head;
  // doneBilling keeps a customer who is still touching the counter from being billed a second
  // time.
  if (!customer_->doneBilling) {
    collecting = true;
    if (slider) slider->maxValue = currentCollectingTime;
    if (sliderObject) sliderObject->setActive(true);
    // The animation starts once, two seconds before the end: with 5 seconds to bill, just after
    // second 3. With 2 seconds or less it starts as soon as the clock has moved.
    if (time > currentCollectingTime - 2 && !oncePlayanim) {
      if (anim) anim->setTrigger("collect");
      oncePlayanim = true;
    }
    // The billing state is reset before customerCleared() moves the queue up, so the next head
    // starts from zero with the animation armed again.
    if (time > currentCollectingTime) {
      customer_->doneBilling = true;
      time = 0;
      if (sliderObject) sliderObject->setActive(false);
      oncePlayanim = false;
      collecting = false;
      customerCleared();
    }
  }
  if (!collecting) time = 0;
}

void CashCounter::customerCleared() {
  if (cust.empty()) return;
  Customer* head = cust.front();
  if (!head) return RemoveCustomer(nullptr);  // destroyed while queuing: only its entry goes
  countUp(storeStats(engine()).served);
  if (cashCounterSource && !cashInClip.empty()) cashCounterSource->playOneShot(cashInClip);
  head->GoinGout();
  // The customer pays currentCapacity pieces, as far as the stack has room. Three pieces are worth
  // 3 x 250 = 750 to the wallet, credited when the player collects them and not here.
  if (cashStack) cashStack->AddCash(head->currentCapacity);
  RemoveCustomer(head);
  // The erased head has shifted the others down by one, so index i now names the new place. With 3
  // places and 5 customers left, indices 3 and 4 both go to the last place, index 2.
  for (std::int32_t i = 0; i < customerNo && size_t(i) < cust.size(); ++i)
    sendTo(cust[size_t(i)], size_t(i) < positons.size() ? positons[size_t(i)] : (positons.empty() ? nullptr : positons.back()));
}

void CashCounter::AddCustomer(Customer* c) {
  cust.push_back(c);
  // Must run before the count goes up: customerNo is still the index of the customer just pushed.
  // With 2 in the queue, the newcomer sits at index 2.
  CustomerSetter();
  ++customerNo;
}

void CashCounter::CustomerSetter() {
  if (customerNo < 0 || size_t(customerNo) >= cust.size() || positons.empty()) return;
  // A queue longer than its places lines up at the last place rather than reading past the end.
  const size_t place = std::min(size_t(customerNo), positons.size() - 1);
  if (size_t(customerNo) >= positons.size())
    Log::errorf("{}: queue of {} is longer than its {} places", object().name, customerNo + 1, positons.size());
  sendTo(cust[size_t(customerNo)], positons[place]);
}

void CashCounter::RemoveCustomer(Customer* c) {
  // The counter's own room comes first, and the customer's is the fallback. The room is told even
  // when the customer is not in this queue, whereas customerNo drops only when an entry is really
  // erased.
  if (RoomManager* room = roomManager ? roomManager.get() : (c ? c->roomManager.get() : nullptr)) room->RemoveCustomer(c);
  for (auto it = cust.begin(); it != cust.end(); ++it)
    if (*it == c) {
      cust.erase(it);
      --customerNo;
      break;
    }
}

// Levels are 0 to 4 and the tables hold five entries, as the description makes the files keep.
void CashCounter::SpeedSetter() { currentCollectingTime = timeLevels.at(size_t(currenttime)); }

// Copies the capacity of the current level to the counter and its stack. A lower capacity takes no
// pieces away; AddCash() just refuses more until the pile is below it.
void CashCounter::CapacitySetter() {
  currentCashCapacity = cashCapacityLevels.at(size_t(currentCash));
  if (cashStack) cashStack->currentCapacity = currentCashCapacity;
}

void CashCounter::UpgradeSpeedParticles() {
  playUpgradeEffect(*this, object().name, speedUpgrade, uiParentImages, speedUpgradeparticles);
}

void CashCounter::UpgradeCapacityParticles() {
  playUpgradeEffect(*this, object().name, CapacityUpgrade, uiParentImages, CapacityUpgradeparticles);
}

void CashCounter::ImagesUpgrade(const TemplateRef& img) { placeUpgradeImage(*this, object().name, img, uiParentImages); }

// The hired cashier and the player's serving area exclude each other: one is switched on as the
// other goes off.
void CashCounter::CashierUnlocked() {
  if (playerCashierCollider) playerCashierCollider->setActive(false);
  cashierAvailaible = true;
  if (cashier) cashier->setActive(true);
}

void CashCounter::Cashierlocked() {
  if (playerCashierCollider) playerCashierCollider->setActive(true);
  cashierAvailaible = false;
  if (cashier) cashier->setActive(false);
}

void PlayerAsAcashier::onTriggerEnter(Collider& other) {
  if (other.object().tag != "Player" || !cashDesk) return;
  cashDesk->cashierAvailaible = true;
  if (tutorialLink) tutorial::report(tutTaskNo);
}

void PlayerAsAcashier::onTriggerLeave(Collider& other) {
  if (other.object().tag != "Player" || !cashDesk) return;
  cashDesk->cashierAvailaible = false;
  // Hidden here because onTriggerStay returns early once nobody serves, and so would leave the bar
  // standing.
  if (cashDesk->sliderObject) cashDesk->sliderObject->setActive(false);
}

}  // namespace sf
