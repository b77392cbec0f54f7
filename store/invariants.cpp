/*
 * Cross-checks what rooms, shelves, cash stacks, counters and spawners record about the same
 * customers and goods, and words each disagreement as a line of text. checkInvariants makes one
 * pass over each component type and fills maps that live for that call only, so a customer met
 * twice is found even when two different rooms or counters list it. The checks only read;
 * watchInvariants runs them as a frame observer and decides what a breach leads to.
 */
#include "store/invariants.h"

#include <fmt/format.h>

#include <cstdlib>
#include <map>
#include <set>
#include <tuple>

#include "checkout/cash_counter.h"
#include "checkout/cash_stack.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "state/inventory.h"
#include "store/customer.h"
#include "store/customer_spawner.h"
#include "store/inventory_stack.h"
#include "store/room_manager.h"

namespace sf {
namespace {

std::string nameOf(const Component* c) { return c ? c->object().name : std::string("null"); }

void checkRoom(const RoomManager& room, std::vector<std::string>& out,
               std::map<const Customer*, const RoomManager*>& placedIn) {
  const std::string r = nameOf(&room);
  // The cast turns a negative count into a huge size, which already differs from the list's
  // length; the second test states the rule outright.
  if (size_t(room.customerNo) != room.customerss.size() || room.customerNo < 0)
    out.push_back(fmt::format("room {}: customerNo {} but {} customers listed", r, room.customerNo,
                              room.customerss.size()));
  // Places held by placed customers: (section, shelf, place) -> customer.
  std::map<std::tuple<int, int, int>, const Customer*> held;
  for (const Customer* c : room.customerss) {
    if (!c) {
      out.push_back(fmt::format("room {}: a null customer is listed", r));
      continue;
    }
    // emplace keeps the first entry, so on a repeat it->second is still the room seen earlier and
    // the message can name both. The map is shared by all rooms of one pass.
    auto [it, fresh] = placedIn.emplace(c, &room);
    if (!fresh)
      out.push_back(fmt::format("customer {} is listed twice (rooms {} and {})", nameOf(c), nameOf(it->second), r));
    if (!c->object().activeInHierarchy())
      out.push_back(fmt::format("room {}: customer {} is listed but inactive", r, nameOf(c)));
    if (!c->stack) continue;  // never placed: holds nothing
    auto key = std::make_tuple(c->roomConsumed, c->stackConsumed, c->posConsumed);
    if (auto h = held.find(key); h != held.end())
      out.push_back(fmt::format("room {}: customers {} and {} hold the same place {}/{}/{}", r, nameOf(h->second),
                                nameOf(c), c->roomConsumed, c->stackConsumed, c->posConsumed));
    // Stored after a clash too, so a third customer at the same place is reported against the
    // second.
    held[key] = c;
    // The tests for negative indexes come before the casts, and each level is bounds-checked
    // before it is indexed.
    bool found = c->roomConsumed >= 0 && size_t(c->roomConsumed) < room.rooms.size() && c->stackConsumed >= 0 &&
                 size_t(c->stackConsumed) < room.rooms[size_t(c->roomConsumed)].stacks.size();
    if (found) {
      const InventoryStack* s = room.rooms[size_t(c->roomConsumed)].stacks[size_t(c->stackConsumed)].stack;
      // c->stack is not null here, so a null shelf reference fails the first comparison and
      // s->points is not reached through it.
      found = s == c->stack && c->posConsumed >= 0 && size_t(c->posConsumed) < s->points.size();
    }
    if (!found)
      out.push_back(fmt::format("room {}: customer {} holds place {}/{}/{}, which is not its shelf's", r, nameOf(c),
                                c->roomConsumed, c->stackConsumed, c->posConsumed));
  }
  for (size_t i = 0; i < room.rooms.size(); ++i)
    for (size_t j = 0; j < room.rooms[i].stacks.size(); ++j) {
      const InventoryStack* s = room.rooms[i].stacks[j].stack;
      if (!s) continue;
      for (size_t k = 0; k < s->points.size(); ++k) {
        const bool isHeld = held.count({int(i), int(j), int(k)}) > 0;
        // Equal flags are the error: true and true is a free place that somebody holds, false and
        // false a taken place that nobody holds.
        if (s->points[k].isAvailable == isHeld)
          out.push_back(fmt::format("room {}: place {}/{}/{} is {} but {}", r, i, j, k,
                                    s->points[k].isAvailable ? "free" : "taken",
                                    isHeld ? "a customer holds it" : "no customer holds it"));
      }
    }
}

}  // namespace

std::vector<std::string> checkInvariants(const Engine& engine) {
  std::vector<std::string> out;
  std::map<const Customer*, const RoomManager*> placedIn;
  std::map<const Customer*, const Component*> pooledIn;
  std::map<const Customer*, const CashCounter*> queuedAt;
  // Each rule visits only the components of its own type (this runs after every frame).
  engine.forEachOfType<RoomManager>([&](const RoomManager& room) { checkRoom(room, out, placedIn); });
  engine.forEachOfType<InventoryStack>([&](const InventoryStack& shelf) {
    // A shelf copies its count from the record in onFirstActivated, so before that the two may
    // differ without any fault.
    if (shelf.started() && shelf.inventory && shelf.capcityUsed != shelf.inventory->firstAmount())
      out.push_back(fmt::format("shelf {}: count {} but its record says {}", nameOf(&shelf), shelf.capcityUsed,
                                shelf.inventory->firstAmount()));
  });
  engine.forEachOfType<CashStack>([&](const CashStack& cs) {
    if (cs.started() && cs.inventory && cs.currentCash != cs.inventory->firstAmount())
      out.push_back(fmt::format("cash stack {}: {} pieces but its record says {}", nameOf(&cs), cs.currentCash,
                                cs.inventory->firstAmount()));
  });
  engine.forEachOfType<CashCounter>([&](const CashCounter& counter) {
    if (size_t(counter.customerNo) != counter.cust.size() || counter.customerNo < 0)
      out.push_back(fmt::format("counter {}: customerNo {} but {} queued", nameOf(&counter), counter.customerNo,
                                counter.cust.size()));
    for (const Customer* q : counter.cust) {
      auto [it, fresh] = queuedAt.emplace(q, &counter);
      if (!fresh)
        out.push_back(fmt::format("customer {} queues twice (counters {} and {})", nameOf(q), nameOf(it->second),
                                  nameOf(&counter)));
    }
  });
  engine.forEachOfType<CustomerSpawner>([&](const CustomerSpawner& sp) {
    for (const Customer* p : sp.customers) {
      // GetCustomer passes over null entries as well, so they are not a breach.
      if (!p) continue;
      auto [it, fresh] = pooledIn.emplace(p, &sp);
      if (!fresh) out.push_back(fmt::format("customer {} is pooled twice", nameOf(p)));
    }
  });
  return out;
}

int watchInvariants(Engine& engine, std::function<void(const std::vector<std::string>&)> onBreak) {
  // The observer keeps this pointer for later frames, so the engine must outlive it.
  Engine* e = &engine;
  return engine.addFrameObserver([e, onBreak = std::move(onBreak)] {
    std::vector<std::string> problems = checkInvariants(*e);
    if (problems.empty()) return;
    // Every problem is logged before the handler runs or the program aborts, so the log has the
    // full set either way.
    for (const std::string& p : problems) Log::error("invariant broken: " + p);
    if (onBreak)
      onBreak(problems);
    else
      std::abort();
  });
}

}  // namespace sf
