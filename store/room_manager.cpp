/*
 * Applies a room's saved unlocks when it first activates and records new ones during play. Load
 * lays the file's flags over `saving`; the activation pass then opens shelves and counters from
 * those flags, adds up customer capacity and sets the unlock pads. The spawner object is switched
 * on last, once the shelves are in their final state. StackUnlocked does the same work for a
 * single shelf and marks it in `saving`, but does not write the file itself; Save does that.
 */
#include "store/room_manager.h"

#include "platform/data/registry.h"
#include "platform/engine/log.h"
#include "state/saving.h"
#include "store/customer.h"
#include "store/customer_queue.h"
#include "store/inventory_stack.h"

namespace sf {

SF_REGISTER_TYPE(RoomManager);

void RoomManager::describe(TypeBuilder<RoomManager>& t) {
  t.fields(SF_MEMBERS(room, saving, savePath, rooms, maxCustomersCapicity, currentCustomersCapicity,
                      outPositions, spawner, turnByTurnOnnerStacks, displayName))
      .field(SF_MEMBER(savePath)).unit("save file").unique()
      .state(SF_MEMBERS(customerNo, cust, customerss, slots, currentStackUnlockedNo, totalStacks, randomList))
      .ops(SF_MEMBERS(Save, Load, Clear, StackUnlocked));
}

namespace {

void setActive(SceneObject* o, bool on) {
  if (o) o->setActive(on);
}

void setActive(InventoryStack* s, bool on) {
  if (s) s->object().setActive(on);
}

// CustomerQueue is not a Component, so the scene object is reached by a cross-cast. A null
// counter, or one that is no component, is skipped.
void setActive(CustomerQueue* c, bool on) {
  if (auto* counter = dynamic_cast<Component*>(c)) counter->object().setActive(on);
}

// Returns null when any level of the record is missing or too short, so a room may have more
// sections or shelves than its record.
SubSavedStacks* savedShelfRecord(RoomSlotSaving& saving, size_t i, size_t j) {
  if (!saving.rooms || i >= saving.rooms->size() || !(*saving.rooms)[i]) return nullptr;
  SavedStacks& s = *(*saving.rooms)[i];
  if (!s.stacks || j >= s.stacks->size()) return nullptr;
  return (*s.stacks)[j].get();
}

}  // namespace

bool RoomManager::savedShelf(size_t i, size_t j) const {
  // The helper takes a mutable record because StackUnlocked writes through its result; here the
  // flag is only read.
  const SubSavedStacks* s = savedShelfRecord(const_cast<RoomSlotSaving&>(saving), i, j);
  return s && s->isAvailable;
}

bool RoomManager::savedCounter(size_t i) const {
  if (!saving.rooms || i >= saving.rooms->size() || !(*saving.rooms)[i]) return false;
  return (*saving.rooms)[i]->isCounterAvailaible;
}

void RoomManager::onCreated() { saving::registerOwner(*this, *this); }

void RoomManager::onFirstActivated() {
  // Must come first: savedShelf and savedCounter read the flags that Load puts into `saving`.
  Load();
  for (size_t i = 0; i < rooms.size(); ++i) {
    Stacks& section = rooms[i];
    for (size_t j = 0; j < section.stacks.size(); ++j) {
      SubStacks& shelf = section.stacks[j];
      ++totalStacks;
      if (savedShelf(i, j)) {
        shelf.isAvailable = true;
        ++currentStackUnlockedNo;
        currentCustomersCapicity += shelf.customerCapacity;
        setActive(shelf.onner, false);
      } else {
        if (shelf.onner) {
          if (!turnByTurnOnnerStacks)
            shelf.onner->setActive(true);
          else
            shelf.onner->setActive(static_cast<std::int32_t>(j) == currentStackUnlockedNo);
        }
        setActive(shelf.stack, false);
      }
      // This sits inside the shelf loop, so a section without shelves never has its counter
      // touched.
      if (savedCounter(i)) {
        section.isCounterAvailable = true;
        setActive(section.cashCounter, true);
        setActive(section.cashOnner, false);
      } else {
        setActive(section.cashCounter, false);
      }
    }
    if (section.worker) section.worker->StackForMeadder();
  }
  // A shelf marked open in the room's own data but not in the save was hidden by the pass above;
  // this pass shows it again.
  for (Stacks& section : rooms)
    for (SubStacks& shelf : section.stacks)
      if (shelf.isAvailable) setActive(shelf.stack, true);
  setActive(spawner, true);
}

void RoomManager::StackUnlocked(int roomNo, int StackNo) {
  SF_FAIL_IF(roomNo < 0 || static_cast<size_t>(roomNo) >= rooms.size(),
             "Room {}: no section {} to unlock a shelf in", object().name, roomNo);
  Stacks& section = rooms[static_cast<size_t>(roomNo)];
  SF_FAIL_IF(StackNo < 0 || static_cast<size_t>(StackNo) >= section.stacks.size(),
             "Room {}: section {} has no shelf {}", object().name, roomNo, StackNo);
  SubStacks& shelf = section.stacks[static_cast<size_t>(StackNo)];
  // A shelf counted already (saved as open) must not add its capacity or its turn twice.
  SubSavedStacks* saved = savedShelfRecord(saving, static_cast<size_t>(roomNo), static_cast<size_t>(StackNo));
  // The saved flag decides where there is one, so a shelf open only in the room's data can still
  // be unlocked and counted once.
  if (saved ? saved->isAvailable : shelf.isAvailable) {
    Log::infof("Room {}: shelf {} of section {} is open already", object().name, StackNo, roomNo);
    return;
  }
  shelf.isAvailable = true;
  setActive(shelf.stack, true);
  // Without a record entry the shelf still opens and adds its capacity, but the unlock cannot be
  // saved.
  if (saved)
    saved->isAvailable = true;
  else
    Log::errorf("Room {}: the saved record has no shelf {} in section {}", object().name, StackNo, roomNo);
  currentCustomersCapicity += shelf.customerCapacity;
  if (section.worker) section.worker->StackForMeadder();
  ++currentStackUnlockedNo;
  if (currentStackUnlockedNo < totalStacks && turnByTurnOnnerStacks) {
    // The room-wide count names the next shelf of this section; in rooms whose sections do
    // not line up with it there may be no such shelf, and no pad is shown.
    if (static_cast<size_t>(currentStackUnlockedNo) < section.stacks.size())
      setActive(section.stacks[static_cast<size_t>(currentStackUnlockedNo)].onner, true);
  }
}

void RoomManager::Save() { saving::save(savePath, saving); }

void RoomManager::Load() {
  // With nothing loaded, `saving` keeps the flags it already had.
  std::optional<RoomSlotSaving> saved = saving::load<RoomSlotSaving>(savePath);
  if (!saved) return;
  saving::overlayShelfFlags(saving, *saved);
  if (!saving.rooms || !saved->rooms) return;
  // A section's counter flag is taken back only where the section has shelves.
  for (size_t i = 0; i < saving.rooms->size() && i < saved->rooms->size(); ++i) {
    Ref<SavedStacks>& mine = (*saving.rooms)[i];
    const Ref<SavedStacks>& theirs = (*saved->rooms)[i];
    if (mine && theirs && mine->stacks && !mine->stacks->empty()) mine->isCounterAvailaible = theirs->isCounterAvailaible;
  }
}

// Clears only the stored data; the flags in `saving` and the open shelves stay as they are.
void RoomManager::Clear() {
  Log::info("room");
  saving::clear(savePath);
}

}  // namespace sf
