/*
 * Drives a hired worker round a loop between its section's crate and its shelves. StackForMeadder
 * collects the destinations from the room, PickingChecking sends the worker to the crate and
 * Checking sends it to a shelf with room. Arrival is noticed through onTriggerStay, which calls
 * PickedObject or DropObject, and these call Checking when the pile or the shelf is full. onFrame
 * advances the single timer that paces both, and leaving the remembered volume resets it.
 */
#include "carriers/worker.h"

#include <algorithm>

#include "platform/data/registry.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/physics.h"
#include "platform/services/animator.h"
#include "platform/services/nav_agent.h"
#include "state/goods.h"
#include "state/stats.h"
#include "state/upgrade_effect.h"
#include "store/inventory_stack.h"
#include "store/object_container.h"
#include "store/room_manager.h"

namespace sf {

SF_REGISTER_TYPE(Worker);

void Worker::describe(TypeBuilder<Worker>& t) {
  // The ranges 0 to 4 match the five entries required of each level table, which the setters rely
  // on when they index.
  t.fields(SF_MEMBERS(workerType, roomManager, stackDestination, maxCapactity, CapacityLevels, currentCapacityLevel,
                      currentCapacity, pickTime, dropTime, pickedobjs, speedLevels, currentSpeed, speedUpgrade,
                      speedUpgradeparticles, CapacityUpgrade, CapacityUpgradeparticles, uiParentImages, goods))
      .field(SF_MEMBER(CapacityLevels)).unit("units").min(1).entries(5)
      .field(SF_MEMBER(currentCapacityLevel)).unit("level").range(0, 4)
      .field(SF_MEMBER(currentCapacity)).unit("units").min(0)
      .field(SF_MEMBER(pickTime)).unit("seconds").min(0)
      .field(SF_MEMBER(dropTime)).unit("seconds").min(0)
      .field(SF_MEMBER(speedLevels)).unit("metres a second").above(0).entries(5)
      .field(SF_MEMBER(currentSpeed)).unit("level").range(0, 4)
      .state(SF_MEMBERS(stackForMe, containerDestination, anim, workerAI, pickedObjType, previousPickedType,
                        pickedCapcity, time, startTime, obj, stack))
      .ops(SF_MEMBERS(CapacitySetter, SpeedSetter, UpgradeSpeedParticles, UpgradeCapacityParticles, StackForMeadder,
                      PickingChecking, Checking));
}

void Worker::onActivated() {
  workerAI = object().get<NavAgent>();
  // The animator is looked for on the first child only; without one the worker still works, just
  // with no pick animation.
  SceneObject* model = object().children().empty() ? nullptr : object().children().front();
  anim = model ? model->get<Animator>() : nullptr;
}

void Worker::onFirstActivated() {
  // Once is enough, since the worker picks only workerType and its pile never changes kind.
  if (goods) dressGoods(pickedobjs, goods->find(workerType));
  // Hired in play, the station writes no levels until the next purchase: take the ones held
  // now (level 0 for a new hire) so that the worker sets off at once.
  SpeedSetter();
  // These three go in order: PickingChecking compares the capacity with the load, and 0 against 0
  // would leave the worker standing, while StackForMeadder supplies the crate it is sent to.
  CapacitySetter();
  StackForMeadder();
  PickingChecking();
}

void Worker::onFrame() {
  if (startTime) time += engine().deltaTime();
}

// Levels are 0 to 4 and the tables hold five entries: the descriptions refuse anything else
// where it is written, so a level outside a table is a mistake of the code.
void Worker::CapacitySetter() { currentCapacity = CapacityLevels.at(size_t(currentCapacityLevel)); }

void Worker::SpeedSetter() {
  // Looked up here as well, so a level set before activation still reaches the agent.
  if (!workerAI) workerAI = object().get<NavAgent>();
  if (workerAI) workerAI->maxSpeed = speedLevels.at(size_t(currentSpeed));
}

void Worker::UpgradeSpeedParticles() {
  playUpgradeEffect(*this, "Worker " + object().name, speedUpgrade, uiParentImages, speedUpgradeparticles);
}

void Worker::UpgradeCapacityParticles() {
  playUpgradeEffect(*this, "Worker " + object().name, CapacityUpgrade, uiParentImages, CapacityUpgradeparticles);
}

void Worker::ImagesUpgrade(const TemplateRef& img) { placeUpgradeImage(*this, "Worker " + object().name, img, uiParentImages); }

// Can be run again when shelves open: those already known are skipped and new ones go at the end,
// so the stocking order holds. Nothing is removed from the list. If several sections hold the
// kind, the crate of the last one that has any is used.
void Worker::StackForMeadder() {
  if (!roomManager) return;
  for (Stacks& section : roomManager->rooms) {
    if (section.theseStackContains != workerType) continue;
    if (!section.containerPos.empty()) containerDestination = section.containerPos.front();
    for (SubStacks& s : section.stacks) {
      if (!s.isAvailable || !s.stack) continue;
      const bool known = std::any_of(stackForMe.begin(), stackForMe.end(),
                                     [&](const Handle<InventoryStack>& h) { return h.get() == s.stack; });
      if (!known) stackForMe.push_back(s.stack);
    }
  }
}

void Worker::sendTo(SceneObject* target) {
  if (!workerAI) workerAI = object().get<NavAgent>();
  if (workerAI) workerAI->target = target;
}

// Heads for the crate unless the pile is exactly full.
void Worker::PickingChecking() {
  if (currentCapacity != pickedCapcity) sendTo(containerDestination);
}

// Sends a loaded worker to the first shelf in list order that has room. If shelves A and B are
// full and C is not, it goes to C. If all are full it waits at the last one and looks again after
// kRecheck; with an empty pile it returns at once, which also ends the repeated looks.
void Worker::Checking() {
  if (pickedCapcity < 1 || stackForMe.empty()) return;
  for (const Handle<InventoryStack>& s : stackForMe)
    if (s && !s->fullCapcity) {
      sendTo(s->workerPoint);
      return;
    }
  InventoryStack* last = stackForMe.back();
  // The target is written only when it differs, so a worker already waiting there is not sent
  // again.
  if (last && (!workerAI || workerAI->target != last->workerPoint)) sendTo(last->workerPoint);
  // One pending look at a time: every paced attempt at a full shelf calls here again.
  if (!isScheduled("Checking")) schedule("Checking", kRecheck, [this] { Checking(); });
}

void Worker::showCarried(std::int32_t i, bool on) {
  SF_FAIL_IF(i < 0 || size_t(i) >= pickedobjs.size(),
             "Worker {}: no carried visual {} ({} visuals)", object().name, i, pickedobjs.size());
  if (SceneObject* o = pickedobjs[size_t(i)]) o->setActive(on);
}

void Worker::PickedObject() {
  startTime = true;
  if (!(time > pickTime)) return;
  // Reset before the capacity test, so a full worker still in the crate's volume calls Checking
  // once per pickTime rather than on each contact.
  time = 0;
  if (pickedCapcity >= currentCapacity) {
    Checking();
    return;
  }
  if (!obj) return;
  pickedObjType = previousPickedType = obj->objectContainedType;
  // The count before the increment is the index of the lowest hidden visual; with 2 carried,
  // visual 2 is shown and the count becomes 3.
  showCarried(pickedCapcity, true);
  ++pickedCapcity;
  obj->ObjectRemover();
}

void Worker::DropObject() {
  startTime = true;
  if (!(time > dropTime)) return;
  time = 0;
  if (!stack) return;
  // A shelf that fills up partway sends the worker on with the rest of its load.
  if (stack->fullCapcity) {
    Checking();
    return;
  }
  // onTriggerStay has checked that at least one unit is carried, so the index stays at 0 or above.
  --pickedCapcity;
  showCarried(pickedCapcity, false);
  stockShelf(*stack, storeStats(engine()).stockedByWorkers);
  // Clearing the kind lets the crate be picked from again; the next contact with the shelf finds
  // the pile empty and sends the worker back.
  if (pickedCapcity == 0) {
    pickedObjType = previousPickedType = StackTpye::none;
    if (anim) anim->setBool("pick", false);
  }
}

void Worker::onTriggerStay(Collider& other) {
  SceneObject& o = other.object();
  if (o.tag == "dropper") {
    if (!stack) stack = o.get<InventoryStack>();
    if (pickedCapcity <= 0 || !stack)
      PickingChecking();
    else if (pickedObjType == stack->type)
      DropObject();
  }
  if (o.tag == "container") {
    ObjectContainer* c = o.get<ObjectContainer>();
    // Only its own kind: goods of another kind would never find a shelf, and the worker would
    // stand with them for good.
    if (!obj && c && c->objectContainedType == workerType) obj = c;
    // Contact with a second crate does nothing while the first is remembered, so overlapping
    // volumes do not feed the pile twice.
    if (obj && c == obj && (pickedObjType == StackTpye::none || pickedObjType == previousPickedType)) {
      PickedObject();
      if (anim) anim->setBool("pick", true);
    }
  }
}

void Worker::onTriggerLeave(Collider& other) {
  SceneObject& o = other.object();
  // Only the volume it remembers: passing out of another one leaves the work going on.
  if (o.tag == "container" && obj && &obj->object() == &o) {
    obj = nullptr;
  } else if (o.tag == "dropper" && stack && &stack->object() == &o) {
    stack = nullptr;
  } else {
    return;
  }
  // Reached only when the remembered crate or shelf was left; the next one then begins with a full
  // wait.
  startTime = false;
  time = 0;
}

}  // namespace sf
