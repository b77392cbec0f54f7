/*
 * Runs one shopper from activation to the exit. Activation joins the room, which is given the
 * customer to place; the shelf, counter and walking target are set from outside through the
 * setters. Contact with a "dropper" trigger starts the wait and then the picking, while onFrame
 * keeps the clocks, the patience limit and the turning. A full load sends the customer to the
 * counter queue, running out of patience sends it straight out, and deactivation resets it for
 * another visit.
 */
#include "store/customer.h"

#include <cmath>
#include <string>

#include "platform/data/registry.h"
#include "platform/engine/counts.h"
#include "platform/engine/engine.h"
#include "platform/engine/physics.h"
#include "platform/services/nav_agent.h"
#include "platform/ui/widgets.h"
#include "state/sound_link.h"
#include "state/stats.h"
#include "store/customer_queue.h"
#include "store/inventory_stack.h"
#include "store/room_manager.h"
#include "store/want_images.h"

namespace sf {

SF_REGISTER_TYPE(Customer);

void Customer::describe(TypeBuilder<Customer>& t) {
  t.fields(SF_MEMBERS(roomManager, customerWants, currentCapacity, pickTime, StartPickTime, maxWaitingTime,
                      shopingBag, happyEmojis, sadEmojis, imgIconParent, imagesIcon, capacityText))
      .field(SF_MEMBER(currentCapacity)).unit("units").min(0)
      .field(SF_MEMBER(pickTime)).unit("seconds").min(0)
      .field(SF_MEMBER(StartPickTime)).unit("seconds").min(0)
      .field(SF_MEMBER(maxWaitingTime)).unit("seconds").above(0)
      .state(SF_MEMBERS(set, cashCounter, stack, posConsumed, roomConsumed, stackConsumed, pickedCapcity,
                        doneShopping, doneBilling, time, startTime, waitingTIme, checkForOtherStackTime,
                        waitingStart, leavePos, initialPos))
      .ops(SF_MEMBERS(Notify, GoinGout, PickedObject));
}

namespace {

constexpr float kRecheckAfter = 10.f;  // seconds of waiting before the room is asked to move it
constexpr float kRecheckEvery = 3.f;
constexpr float kFaceWithin = 0.5f;
// The dot product of two unit quaternions is the cosine of half the angle between them, so half a
// degree gives cos(0.25 degrees), about 0.99999.
const float kFacedDot = portable::cos(glm::radians(0.5f) / 2);  // a turn of half a degree left
constexpr float kPickWithin = 1.f;

void show(SceneObject* o, bool on) {
  if (o) o->setActive(on);
}

}  // namespace

// The chosen face is not remembered, so onDeactivated hides the whole list. The empty check comes
// first because a random index needs at least one entry.
void Customer::showRandom(const std::vector<Handle<SceneObject>>& faces, Engine& engine) {
  if (faces.empty()) return;
  show(faces[engine.random().index(faces.size())], true);
}

void Customer::showBubble(bool on) { show(imgIconParent, on); }

void Customer::onActivated() {
  // Taken at each activation, since onDeactivated puts the customer back here.
  initialPos = object().position();
  set = object().get<NavAgent>();
  if (roomManager) roomManager->AddCustomers(this);
  ImageOnner(customerWants, true);
}

void Customer::onFrame() {
  const float dt = engine().deltaTime();
  if (startTime) time += dt;
  if (waitingStart) {
    waitingTIme += dt;
    // The second clock starts only after 10 seconds of waiting, so the room is first asked at
    // about 13 seconds and then about every 3. A customer that has picked a unit stays with its
    // shelf.
    if (waitingTIme > kRecheckAfter) checkForOtherStackTime += dt;
    if (checkForOtherStackTime > kRecheckEvery) {
      checkForOtherStackTime = 0;
      // One that gave up has left the shop: it is not sent back to a shelf.
      if (pickedCapcity == 0 && !doneShopping && roomManager) roomManager->CustomerPosChanger(this);
    }
    // Giving up sets both flags: doneShopping stops further picks and keeps this branch from
    // running twice, and doneBilling lets the exit trigger switch the customer off although it
    // never paid.
    if (waitingTIme > maxWaitingTime && !doneShopping) {
      waitingTIme = 0;
      countUp(storeStats(engine()).gaveUp);
      doneShopping = true;
      doneBilling = true;
      showRandom(sadEmojis, engine());
      sound::customerSad();
      showBubble(false);
      ImageOnner(customerWants, false);
      GoinGout();
      if (roomManager) roomManager->RemoveCustomer(this);
    }
  }
  NavAgent* agent = set;
  SceneObject* spot = agent ? agent->target.get() : nullptr;
  if (spot && agent->remainingBelow(kFaceWithin)) {
    const Quat goal = spot->rotation();
    const Quat cur = object().rotation();
    if (cur != goal) {
      // The ease never quite arrives; the last half degree is taken at once, so a customer
      // standing at its place stops turning (and its bubble stops turning with it).
      const Quat next = nlerp(cur, goal, 2.f * dt);
      // The absolute value is needed because a quaternion and its negative are the same rotation.
      object().setRotation(std::fabs(glm::dot(next, goal)) >= kFacedDot ? goal : next);
    }
  }
}

void Customer::onTriggerStay(Collider& other) {
  if (other.object().tag != "dropper") return;
  if (pickedCapcity >= currentCapacity || !stack || doneShopping) return;
  // The trigger can be touched while still walking, so the wait begins only once the agent is
  // within 1 of its destination.
  if (!set || !set->remainingBelow(kPickWithin)) return;
  showBubble(true);
  if (capacityText) {
    std::string left = std::to_string(currentCapacity - pickedCapcity);
    if (capacityText->text != left) capacityText->text = std::move(left);
  }
  waitingStart = true;
  // The wait so far also serves as the delay before picking: with StartPickTime 2, the first two
  // seconds only show the bubble.
  if (waitingTIme >= StartPickTime && stack->itemAvailaible) PickedObject();
}

// Meant to be called repeatedly. The first call only starts the clock, and a later one takes a
// unit once more than pickTime has passed: with pickTime 0.5 and a capacity of 3, units go at
// roughly 0.5, 1 and 1.5 seconds.
void Customer::PickedObject() {
  startTime = true;
  if (!(time > pickTime)) return;
  time = 0;
  // Also a bindable operation: without a shelf there is nothing to take.
  if (pickedCapcity < currentCapacity && stack) {
    ++pickedCapcity;
    stack->RemoveObject();
  }
  // The doneShopping test lets this run once per visit, so the customer joins the counter queue a
  // single time.
  if (pickedCapcity == currentCapacity && !doneShopping) {
    startTime = false;
    doneShopping = true;
    showBubble(false);
    ImageOnner(customerWants, false);
    showRandom(happyEmojis, engine());
    sound::customerHappy();
    if (cashCounter) cashCounter->AddCustomer(this);
    for (SceneObject* bag : shopingBag) show(bag, true);
  }
}

void Customer::onTriggerEnter(Collider& other) {
  // The exit does nothing to a customer still shopping or unbilled. Switching off leads to
  // onDeactivated, which resets the visit.
  if (other.object().tag == "exit" && doneBilling) object().setActive(false);
}

void Customer::onDeactivated() {
  showBubble(false);
  ImageOnner(customerWants, false);
  object().setPosition(initialPos);
  if (set) {
    // The agent is stopped and moved as well, so that it agrees with the object's restored
    // position.
    set->stop();
    set->warp(initialPos);
  }
  pickedCapcity = 0;
  doneShopping = false;
  doneBilling = false;
  time = 0;
  cashCounter = nullptr;
  stack = nullptr;
  waitingStart = false;
  waitingTIme = 0;
  for (SceneObject* bag : shopingBag) {
    if (!bag) continue;
    bag->setLocalScale(Vec3(0.f));
    bag->setActive(false);
  }
  for (SceneObject* f : happyEmojis) show(f, false);
  for (SceneObject* f : sadEmojis) show(f, false);
}

// Sets the spot whose rotation onFrame turns to; unlike GoinGout, it gives the agent no
// destination.
void Customer::PositionSetter(SceneObject* pos) {
  if (set) set->target = pos;
}

void Customer::PositionConsumed(int room, int stackNo, int posNo) {
  roomConsumed = room;
  stackConsumed = stackNo;
  posConsumed = posNo;
}

void Customer::Outpostitions(SceneObject* pos) { leavePos = pos; }

// Outpostitions must have set leavePos before this; with none, the target is cleared and no new
// destination is given.
void Customer::GoinGout() {
  if (set) {
    set->target = leavePos;
    if (leavePos) set->setDestination(leavePos->position());
  }
  ImageOnner(customerWants, false);
}

// Without a shelf onTriggerStay ignores the customer, and the counter is used only when picking
// ends. Both are dropped on deactivation, so each visit needs them set again.
void Customer::StackSetter(InventoryStack* shelf, CustomerQueue* counter) {
  stack = shelf;
  cashCounter = counter;
}

void Customer::ImageOnner(StackTpye wants, bool val) {
  if (imagesIcon) show(imagesIcon->iconFor(wants), val);
}

}  // namespace sf
