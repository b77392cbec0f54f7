/*
 * Compares the store's duplicated bookkeeping and describes each mismatch as a line of text.
 * checkInvariants walks the engine's components type by type, with checkRoom handling the rooms,
 * and then runs the joined rules on the same output list. FirstSeen tables, created afresh for
 * each check, reveal a customer listed twice. watchInvariants repeats the check after every frame
 * and either hands the problems to a callback or aborts.
 */
#include "checkout/invariants.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <tuple>
#include <utility>

#include "checkout/cash_counter.h"
#include "checkout/cash_stack.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "state/game_manager.h"
#include "state/inventory.h"
#include "store/customer.h"
#include "store/customer_spawner.h"
#include "store/inventory_stack.h"
#include "store/room_manager.h"

namespace sf {
namespace {

// Returns a reference, so the text for null has to be a static that outlives the call.
const std::string& nameOf(const Component* c) {
  static const std::string none = "null";
  return c ? c->object().name : none;
}

// Where each customer was first seen (a room, a counter, a pool). Every pooled customer of
// the mall is noted after every frame, so a look-up must not walk the others: an open table
// of customers kept at most half full.
template <class Where>
class FirstSeen {
 public:
  // The place `c` was seen before, or null after noting it at `w`.
  const Where* note(const Customer* c, const Where* w) {
    // Null cannot go into the table, where a null key marks a free slot, so its first place is
    // kept in nullAt_.
    if (!c) {  // an empty place in a list (a customer gone) is told like any other
      const Where* before = nullAt_;
      if (!before) nullAt_ = w;
      return before;
    }
    // Growing comes before the search because find needs a non-empty table with a free slot to
    // stop at. The first note makes 64 slots; once 32 are used, the next note doubles them to 128.
    if (2 * (used_ + 1) > seen_.size()) grow();
    Entry& e = find(c);
    if (e.first) return e.second;
    e = {c, w};
    ++used_;
    return nullptr;
  }

 private:
  using Entry = std::pair<const Customer*, const Where*>;
  Entry& find(const Customer* c) {
    const size_t mask = seen_.size() - 1;
    // The low four address bits are dropped and the rest mixed, then masked to a slot. The mask
    // works only because the size is a power of two: 64, doubled each time. A clash steps to the
    // next slot and wraps at the end.
    size_t i = (reinterpret_cast<std::uintptr_t>(c) >> 4) * 0x9E3779B97F4A7C15ull >> 40 & mask;
    while (seen_[i].first && seen_[i].first != c) i = (i + 1) & mask;
    return seen_[i];
  }
  void grow() {
    std::vector<Entry> old(std::max<size_t>(64, seen_.size() * 2));
    old.swap(seen_);
    // Entries are searched for again rather than copied across, since a larger mask can give them
    // another slot. used_ stays as it is, because no customer is added.
    for (const Entry& e : old)
      if (e.first) find(e.first) = e;
  }
  std::vector<Entry> seen_;
  size_t used_ = 0;
  const Where* nullAt_ = nullptr;
};

// A standing place: (section, shelf, place).
using Place = std::tuple<int, int, int>;

// Works in two passes: the customers' claims are gathered in held, then every place on every shelf
// is compared with them. placedIn is shared by all rooms of one check, so it finds a repeat within
// a room as well as between rooms.
void checkRoom(const RoomManager& room, std::vector<std::string>& out, FirstSeen<RoomManager>& placedIn) {
  const std::string& r = nameOf(&room);
  if (size_t(room.customerNo) != room.customerss.size() || room.customerNo < 0)
    out.push_back(fmt::format("room {}: customerNo {} but {} customers listed", r, room.customerNo,
                              room.customerss.size()));
  // Places held by placed customers.
  std::vector<std::pair<Place, const Customer*>> held;
  auto holder = [&](const Place& p) -> const Customer* {
    for (const auto& [k, c] : held)
      if (k == p) return c;
    return nullptr;
  };
  for (const Customer* c : room.customerss) {
    if (!c) {
      out.push_back(fmt::format("room {}: a null customer is listed", r));
      continue;
    }
    if (const RoomManager* before = placedIn.note(c, &room))
      out.push_back(fmt::format("customer {} is listed twice (rooms {} and {})", nameOf(c), nameOf(before), r));
    if (!c->object().activeInHierarchy())
      out.push_back(fmt::format("room {}: customer {} is listed but inactive", r, nameOf(c)));
    if (!c->stack) continue;  // never placed: holds nothing
    const Place key{c->roomConsumed, c->stackConsumed, c->posConsumed};
    if (const Customer* other = holder(key))
      out.push_back(fmt::format("room {}: customers {} and {} hold the same place {}/{}/{}", r, nameOf(other),
                                nameOf(c), c->roomConsumed, c->stackConsumed, c->posConsumed));
    // A claim is kept even after a clash, and before it is checked against the shelf. The second
    // pass therefore still sees the place as held and does not report it again as taken by no one.
    held.emplace_back(key, c);
    // The range tests must stay ahead of the indexing below, as a customer's stored numbers may
    // not fit this room.
    bool found = c->roomConsumed >= 0 && size_t(c->roomConsumed) < room.rooms.size() && c->stackConsumed >= 0 &&
                 size_t(c->stackConsumed) < room.rooms[size_t(c->roomConsumed)].stacks.size();
    if (found) {
      const InventoryStack* s = room.rooms[size_t(c->roomConsumed)].stacks[size_t(c->stackConsumed)].stack;
      // c->stack is known to be non-null here, so equality also proves that s can be dereferenced
      // for its points.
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
        const bool isHeld = holder({int(i), int(j), int(k)}) != nullptr;
        // Free and held must be opposites, so equal values mean a break: true and true is a free
        // place that someone holds, false and false a taken place that nobody holds.
        if (s->points[k].isAvailable == isHeld)
          out.push_back(fmt::format("room {}: place {}/{}/{} is {} but {}", r, i, j, k,
                                    s->points[k].isAvailable ? "free" : "taken",
                                    isHeld ? "a customer holds it" : "no customer holds it"));
      }
    }
}

// A static inside the function is built on first use, so rules can join during the start-up of
// other source files, whatever their order.
std::vector<InvariantRules>& joinedRules() {
  static std::vector<InvariantRules> rules;
  return rules;
}

}  // namespace

void addInvariantRules(InvariantRules rules) {
  auto& all = joinedRules();
  // Null is ignored and a function already present is not added again, so its lines cannot appear
  // twice.
  if (rules && std::find(all.begin(), all.end(), rules) == all.end()) all.push_back(rules);
}

std::vector<std::string> checkInvariants(const Engine& engine) {
  std::vector<std::string> out;
  // Three separate tables, because a customer may properly be in a room, a queue and a pool at the
  // same time; only a repeat within one kind is a break.
  FirstSeen<RoomManager> placedIn;
  FirstSeen<CustomerSpawner> pooledIn;
  FirstSeen<CashCounter> queuedAt;
  // Each rule visits only the components of its own type (this runs after every frame).
  engine.forEachOfType<RoomManager>([&](const RoomManager& room) { checkRoom(room, out, placedIn); });
  engine.forEachOfType<InventoryStack>([&](const InventoryStack& shelf) {
    // A shelf that has not started is skipped, as is one without a record to compare with.
    if (shelf.started() && shelf.inventory && shelf.capcityUsed != shelf.inventory->firstAmount())
      out.push_back(fmt::format("shelf {}: count {} but its record says {}", nameOf(&shelf), shelf.capcityUsed,
                                shelf.inventory->firstAmount()));
  });
  engine.forEachOfType<CashStack>([&](const CashStack& cs) {
    // CashStack takes its count from the record on first activation, so the two need not agree
    // before it has started.
    if (cs.started() && cs.inventory && cs.currentCash != cs.inventory->firstAmount())
      out.push_back(fmt::format("cash stack {}: {} pieces but its record says {}", nameOf(&cs), cs.currentCash,
                                cs.inventory->firstAmount()));
  });
  engine.forEachOfType<CashCounter>([&](const CashCounter& counter) {
    if (size_t(counter.customerNo) != counter.cust.size() || counter.customerNo < 0)
      out.push_back(fmt::format("counter {}: customerNo {} but {} queued", nameOf(&counter), counter.customerNo,
                                counter.cust.size()));
    // Null entries are noted too: a second one in any queue is reported under the name "null".
    for (const Customer* q : counter.cust)
      if (const CashCounter* before = queuedAt.note(q, &counter))
        out.push_back(fmt::format("customer {} queues twice (counters {} and {})", nameOf(q), nameOf(before),
                                  nameOf(&counter)));
  });
  engine.forEachOfType<CustomerSpawner>([&](const CustomerSpawner& sp) {
    // Empty pool entries are skipped here, unlike in the queues, so several of them are no break.
    for (const Customer* p : sp.customers)
      if (p && pooledIn.note(p, &sp)) out.push_back(fmt::format("customer {} is pooled twice", nameOf(p)));
  });
  engine.forEachOfType<GameManager>([&](const GameManager& gm) {
    if (!gm.started()) return;
    // A wallet without a record counts as zero, which leaves only the shown cash to be tested.
    const int record = gm.cashInventory ? gm.cashInventory->firstAmount() : 0;
    if (gm.playerCoins < 0 || record < 0)
      out.push_back(fmt::format("wallet: {} cash shown and {} in its record, below nothing", gm.playerCoins, record));
  });
  engine.forEachOfType<CashCounter>([&](const CashCounter& counter) {
    if (!counter.started()) return;
    auto level = [&](const char* what, int l, size_t levels) {
      // An empty table still allows level 0, the default. With three levels, 0 to 2 pass and 3 is
      // reported.
      if (l < 0 || size_t(l) >= std::max<size_t>(levels, 1))
        out.push_back(fmt::format("counter {}: {} level {} outside its {} levels", nameOf(&counter), what, l, levels));
    };
    level("speed", counter.currenttime, counter.timeLevels.size());
    level("capacity", counter.currentCash, counter.cashCapacityLevels.size());
  });
  for (InvariantRules rules : joinedRules()) rules(engine, out);
  return out;
}

int watchInvariants(Engine& engine, std::function<void(const std::vector<std::string>&)> onBreak) {
  Engine* e = &engine;
  // The observer keeps a plain pointer to the engine, so it must not run after the engine is gone.
  // A break that lasts is logged and reported again on each frame.
  return engine.addFrameObserver([e, onBreak = std::move(onBreak)] {
    std::vector<std::string> problems = checkInvariants(*e);
    if (problems.empty()) return;
    for (const std::string& p : problems) Log::error("invariant broken: " + p);
    if (onBreak)
      onBreak(problems);
    else
      std::abort();
  });
}

}  // namespace sf
