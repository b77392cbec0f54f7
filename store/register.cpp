/*
 * Describes the store's rooms, sections, shelves and supply containers to the registry by pairing
 * members with names. For shelves and containers, state marks the values the running code works
 * out, field the setup they start from, and op the methods that can be called by name. Both
 * classes list the same members in their own describe methods, so adding or renaming one means
 * changing both places. Plain structs such as Slots are registered as records.
 */
#include "store/register.h"

#include "store/customer.h"

#include "checkout/cash_counter.h"
#include "platform/data/registry.h"
#include "state/inventory.h"
#include "store/inventory_stack.h"
#include "store/object_container.h"
#include "store/room_manager.h"

namespace sf {

void registerStoreTypes(Registry& reg) {
  // A place's isAvailable is a field, so it can be preset; the spawner lets a customer in only
  // when it finds a place where it is true.
  reg.record<Slots>("Slots").field("isAvailable", &Slots::isAvailable).field("point", &Slots::point);
  // The three state entries are derived: onFirstActivated reads capcityUsed from the inventory
  // record when there is one, and CapicityChecker works out both flags from it and totalCapcity.
  reg.type<InventoryStack>()
      .field("type", &InventoryStack::type)
      .field("item", &InventoryStack::item)
      .field("inventory", &InventoryStack::inventory)
      .field("totalCapcity", &InventoryStack::totalCapcity)
      .state("capcityUsed", &InventoryStack::capcityUsed)
      .state("fullCapcity", &InventoryStack::fullCapcity)
      .state("itemAvailaible", &InventoryStack::itemAvailaible)
      .field("stackOjects", &InventoryStack::stackOjects)
      .field("points", &InventoryStack::points)
      .field("workerPoint", &InventoryStack::workerPoint)
      .field("tutorialLink", &InventoryStack::tutorialLink)
      .field("tutTaskNo", &InventoryStack::tutTaskNo)
      .op("ObjectsOnStart", &InventoryStack::ObjectsOnStart)
      .op("CapicityChecker", &InventoryStack::CapicityChecker)
      .op("AddObject", &InventoryStack::AddObject)
      .op("RemoveObject", &InventoryStack::RemoveObject);

  // currentObjNo is state because onFirstActivated overwrites it with maxObjs - 1. The refill
  // delay is a compile-time constant and so has no entry here.
  reg.type<ObjectContainer>()
      .field("objectContainedType", &ObjectContainer::objectContainedType)
      .field("maxObjs", &ObjectContainer::maxObjs)
      .state("currentObjNo", &ObjectContainer::currentObjNo)
      .field("objs", &ObjectContainer::objs)
      .field("spawnpoint", &ObjectContainer::spawnpoint)
      .state("refiilling", &ObjectContainer::refiilling)
      .field("tutorialLink", &ObjectContainer::tutorialLink)
      .field("tutTaskNo", &ObjectContainer::tutTaskNo)
      .op("ObjectOnner", &ObjectContainer::ObjectOnner)
      .op("ObjectRemover", &ObjectContainer::ObjectRemover)
      .op("ObjectReOnner", &ObjectContainer::ObjectReOnner);

  // isAvailable here and isCounterAvailable in Stacks gate the same step: the spawner passes over
  // a shelf unless both are true.
  reg.record<SubStacks>("SubStacks")
      .field("stack", &SubStacks::stack)
      .field("isAvailable", &SubStacks::isAvailable)
      .field("onner", &SubStacks::onner)
      .field("customerCapacity", &SubStacks::customerCapacity);
  // `worker` joins the section's fields with the workers.
  reg.record<Stacks>("Stacks")
      .field("theseStackContains", &Stacks::theseStackContains)
      .field("stacks", &Stacks::stacks)
      .field("cashCounter", &Stacks::cashCounter)
      .field("cashOnner", &Stacks::cashOnner)
      .field("isCounterAvailable", &Stacks::isCounterAvailable)
      .field("containerPos", &Stacks::containerPos);
  reg.record<RoomManager::SpawningSlots>("SpawningSlots")
      .field("roomNo", &RoomManager::SpawningSlots::roomNo)
      .field("stackNo", &RoomManager::SpawningSlots::stackNo)
      .field("positionNo", &RoomManager::SpawningSlots::positionNo)
      .field("isAvailable", &RoomManager::SpawningSlots::isAvailable);
  // customerNo and customerss hold the same fact twice, and checkInvariants reports a room whose
  // count differs from the list's length. The spawner lets nobody in once customerNo reaches
  // currentCustomersCapicity, for instance at 6 of 6.
  reg.type<RoomManager>()
      .field("room", &RoomManager::room)
      .field("saving", &RoomManager::saving)
      .field("savePath", &RoomManager::savePath)
      .field("rooms", &RoomManager::rooms)
      .state("customerNo", &RoomManager::customerNo)
      .state("cust", &RoomManager::cust)
      .state("customerss", &RoomManager::customerss)
      .state("slots", &RoomManager::slots)
      .field("maxCustomersCapicity", &RoomManager::maxCustomersCapicity)
      .field("currentCustomersCapicity", &RoomManager::currentCustomersCapicity)
      .field("outPositions", &RoomManager::outPositions)
      .field("spawner", &RoomManager::spawner)
      .field("turnByTurnOnnerStacks", &RoomManager::turnByTurnOnnerStacks)
      .state("currentStackUnlockedNo", &RoomManager::currentStackUnlockedNo)
      .state("totalStacks", &RoomManager::totalStacks)
      .state("randomList", &RoomManager::randomList)
      .op("Save", &RoomManager::Save)
      .op("Load", &RoomManager::Load)
      .op("Clear", &RoomManager::Clear)
      .op("StackUnlocked", &RoomManager::StackUnlocked);
}

}  // namespace sf
