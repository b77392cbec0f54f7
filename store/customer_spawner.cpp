/*
 * A routine wakes every `wait` seconds and draws one random inactive customer from the pool. It
 * activates that customer when the room is below its limit and an open shelf of the wanted goods,
 * in a section with an open counter, has a free standing place. The search only looks: it neither
 * marks the place as taken nor raises the room's customerNo.
 */
#include "store/customer_spawner.h"

#include "platform/data/registry.h"
#include "platform/engine/counts.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "state/stats.h"
#include "store/customer.h"
#include "store/inventory_stack.h"
#include "store/room_manager.h"

namespace sf {

SF_REGISTER_TYPE(CustomerSpawner);

void CustomerSpawner::describe(TypeBuilder<CustomerSpawner>& t) {
  t.fields(SF_MEMBERS(roomManager, customers))
      .ops(SF_MEMBERS(spwan));
}

void CustomerSpawner::onFirstActivated() { startRoutine(spawnRoutine()); }

Routine CustomerSpawner::spawnRoutine() {
  for (;;) {
    co_await waitSeconds(wait);
    spwan();
  }
}

int CustomerSpawner::GetCustomer() {
  // Drawing again until an inactive one comes up would never end with the whole pool out.
  bool anyIn = false;
  // This pass proves that the random loop below can end: one inactive entry is enough for a draw
  // to hit it sooner or later.
  for (Customer* x : customers)
    if (x && !x->object().activeSelf()) anyIn = true;
  if (!anyIn) return -1;
  for (;;) {
    const int i = engine().random().range(0, int(customers.size()));
    Customer* x = customers[size_t(i)];
    if (x && !x->object().activeSelf()) return i;
  }
}

void CustomerSpawner::spwan() {
  breakk = false;
  // The customer is drawn before the room is searched, so if its goods have no free place, this
  // attempt ends without trying another customer.
  c = GetCustomer();
  if (c < 0 || !roomManager) return;
  if (roomManager->customerNo >= roomManager->currentCustomersCapicity) return;
  Customer* drawnCustomer = customers[size_t(c)];
  for (Stacks& section : roomManager->rooms) {
    if (breakk) break;
    if (section.theseStackContains != drawnCustomer->customerWants) continue;
    for (size_t j = 0; j < section.stacks.size(); ++j) {
      const SubStacks& s = section.stacks[j];
      if (!section.isCounterAvailable || !s.isAvailable || !s.stack) continue;
      for (const Slots& place : s.stack->points)
        if (place.isAvailable) {
          drawnCustomer->object().setActive(true);
          countUp(storeStats(engine()).arrived);
          breakk = true;
          Log::info("sp1");
          break;
        }
      if (j + 1 == section.stacks.size()) {
        Log::info("sp2");
        breakk = true;
        return;
      }
      if (breakk) return;
    }
  }
}

}  // namespace sf
