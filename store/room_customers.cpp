// Where a room's customers stand: placement at a random free place, release, and the move of a
// waiting customer to a stocked shelf.
#include <algorithm>

#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "store/customer.h"
#include "store/inventory_stack.h"
#include "store/room_manager.h"

namespace sf {
namespace {

// The shelf entry at (section, shelf), or null when the indexes are outside the room.
SubStacks* shelfAt(std::vector<Stacks>& rooms, int i, int j) {
  if (i < 0 || size_t(i) >= rooms.size()) return nullptr;
  auto& shelves = rooms[size_t(i)].stacks;
  if (j < 0 || size_t(j) >= shelves.size()) return nullptr;
  return &shelves[size_t(j)];
}

// The standing place the customer holds. A customer the room never placed holds none: its
// indexes are left over from an earlier visit and must not free someone else's place.
Slots* heldPlace(std::vector<Stacks>& rooms, const Customer& c) {
  if (!c.stack) return nullptr;
  SubStacks* s = shelfAt(rooms, c.roomConsumed, c.stackConsumed);
  if (!s || s->stack != c.stack) return nullptr;
  auto& points = s->stack->points;
  if (c.posConsumed < 0 || size_t(c.posConsumed) >= points.size()) return nullptr;
  return &points[size_t(c.posConsumed)];
}

SceneObject* firstExit(const std::vector<Handle<SceneObject>>& exits) { return exits.empty() ? nullptr : exits.front().get(); }

// Takes place k of shelf j of section i for the customer and tells it, in the order customers
// rely on: where to stand, its shelf and counter, the place's indexes, the exit.
void givePlace(Customer& c, Stacks& section, int i, int j, int k, SceneObject* exit) {
  InventoryStack* shelf = section.stacks[size_t(j)].stack;
  Slots& place = shelf->points[size_t(k)];
  place.isAvailable = false;
  c.PositionSetter(place.point);
  c.StackSetter(shelf, section.cashCounter);
  c.PositionConsumed(i, j, k);
  c.Outpostitions(exit);
}

}  // namespace

void RoomManager::AddCustomers(Customer* customer) {
  if (!customer) return;
  customerss.push_back(customer);
  breaking = false;
  CustomerSetter();
  ++customerNo;
}

void RoomManager::CustomerSetter() {
  slots.clear();
  if (customerNo < 0 || size_t(customerNo) >= customerss.size()) return;
  Customer* customer = customerss[size_t(customerNo)];
  for (size_t i = 0; i < rooms.size(); ++i) {
    // A section whose counter is still locked would keep its customers queuing for ever.
    if (rooms[i].theseStackContains != customer->customerWants || !rooms[i].isCounterAvailable) continue;
    for (size_t j = 0; j < rooms[i].stacks.size(); ++j) {
      const SubStacks& s = rooms[i].stacks[j];
      if (!s.isAvailable || !s.stack) continue;
      for (size_t k = 0; k < s.stack->points.size(); ++k)
        if (s.stack->points[k].isAvailable)
          slots.push_back({std::int32_t(i), std::int32_t(j), std::int32_t(k), true});
    }
  }
  if (slots.empty()) return;
  const SpawningSlots& pick = slots[size_t(engine().random().range(0, int(slots.size())))];
  givePlace(*customer, rooms[size_t(pick.roomNo)], pick.roomNo, pick.stackNo, pick.positionNo, firstExit(outPositions));
}

void RoomManager::RemoveCustomer(Customer* customer) {
  if (!customer) return;
  auto it = std::find(customerss.begin(), customerss.end(), customer);
  // Releasing a customer twice must not free a place or a count a second time.
  if (it == customerss.end()) return;
  if (Slots* place = heldPlace(rooms, *customer)) place->isAvailable = true;
  customerss.erase(it);
  --customerNo;
}

void RoomManager::CustomerPosChanger(Customer* customer) {
  breaking = false;
  Log::info("call");
  if (!customer) return;
  for (size_t i = 0; i < rooms.size() && !breaking; ++i) {
    Stacks& section = rooms[i];
    if (section.theseStackContains != customer->customerWants || !section.isCounterAvailable) continue;
    for (size_t j = 0; j < section.stacks.size() && !breaking; ++j) {
      SubStacks& s = section.stacks[j];
      if (!s.isAvailable || !s.stack) continue;
      // An empty shelf ends the search, even when a stocked one follows it.
      if (s.stack->capcityUsed == 0) return;
      for (size_t k = 0; k < s.stack->points.size(); ++k) {
        Slots& place = s.stack->points[k];
        if (!place.isAvailable) continue;
        Log::info(place.point ? place.point->name : std::string("null"));
        if (Slots* old = heldPlace(rooms, *customer)) old->isAvailable = true;
        givePlace(*customer, section, int(i), int(j), int(k), firstExit(outPositions));
        breaking = true;
        break;
      }
    }
  }
}

}  // namespace sf
