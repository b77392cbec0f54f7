/*
 * Keeps a shelf's count, its visuals and its saved record in step. At first activation the count
 * comes from the record, and the visuals are switched on to match. After that, capcityUsed doubles
 * as the index of the next visual to show, so adding shows before it counts up, and removing
 * counts down before it hides. Each change then refreshes the two flags and writes the record.
 */
#include "store/inventory_stack.h"

#include <algorithm>

#include "platform/data/registry.h"
#include "platform/engine/counts.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/save/file_io.h"
#include "platform/services/input.h"
#include "state/goods.h"
#include "state/inventory.h"
#include "state/stats.h"
#include "state/tutorial_link.h"

namespace sf {

SF_REGISTER_TYPE(InventoryStack);

void InventoryStack::describe(TypeBuilder<InventoryStack>& t) {
  t.fields(SF_MEMBERS(type, item, inventory, totalCapcity, stackOjects, points, workerPoint, tutorialLink,
                      tutTaskNo, goods))
      .field(SF_MEMBER(totalCapcity)).unit("units").min(0)
      .state(SF_MEMBERS(capcityUsed, fullCapcity, itemAvailaible))
      .ops(SF_MEMBERS(ObjectsOnStart, CapicityChecker, AddObject, RemoveObject));
}

// One flag serves every kind of complaint, so after the first message this shelf stays silent
// about later ones too.
void InventoryStack::complainOnce(const char* what) {
  if (complained_) return;
  complained_ = true;
  Log::errorf("Shelf {}: {} (count {}, capacity {}, {} visuals)", object().name, what, capcityUsed, totalCapcity,
              stackOjects.size());
}

void InventoryStack::showVisual(std::int32_t i, bool on) {
  if (i < 0 || static_cast<size_t>(i) >= stackOjects.size()) {
    complainOnce("count outside the visuals");
    return;
  }
  if (SceneObject* v = stackOjects[static_cast<size_t>(i)]) v->setActive(on);
}

void InventoryStack::onFirstActivated() {
  // The goods table fills in the item only where none was set, but the visuals are dressed for the
  // kind either way.
  if (const GoodsKind* kind = goods ? goods->find(type) : nullptr) {
    if (!item) item = kind->item;
    dressGoods(stackOjects, kind);
  }
  if (!inventory) {
    Log::errorf("Shelf {} has no inventory record", object().name);
    // Without a record the count stays as it is, and only the flags are brought in line with it.
    CapicityChecker();
    return;
  }
  inventory->Load();
  capcityUsed = inventory->firstAmount();
  CapicityChecker();
  ObjectsOnStart();
}

void InventoryStack::ObjectsOnStart() {
  const auto visuals = static_cast<std::int32_t>(stackOjects.size());
  if (capcityUsed < 0 || capcityUsed > totalCapcity || capcityUsed > visuals)
    complainOnce("stored amount shown clamped");
  // Only the number shown is clamped. With 12 stored and 8 visuals, visuals 0 to 7 appear while
  // capcityUsed stays 12.
  const std::int32_t shown = std::clamp(capcityUsed, 0, visuals);
  for (std::int32_t i = 0; i < shown; ++i) showVisual(i, true);
}

// Both flags are derived from the count, so this has to run after every change to capcityUsed.
void InventoryStack::CapicityChecker() {
  itemAvailaible = capcityUsed > 0;
  fullCapcity = capcityUsed == totalCapcity;
}

void InventoryStack::AddObject() {
  // The shelf's file and the tutorial's task: one commit, made at every unit stocked, so it
  // outlives a kill of the game but is not flushed for a power cut.
  save::CommitGroup commit(save::Durability::kill);
  // Every stocking reports, a full shelf's too.
  if (tutorialLink) tutorial::report(tutTaskNo);
  if (capcityUsed >= totalCapcity) return;
  // The old count is the index of the first hidden visual: with 3 units on the shelf, visuals 0 to
  // 2 show, so visual 3 appears and the count becomes 4.
  showVisual(capcityUsed, true);
  ++capcityUsed;
  countUp(storeStats(engine()).stocked);
  CapicityChecker();
  // A shelf without an item or a record still counts and shows the unit, but nothing is stored.
  if (!item || !inventory) return;
  Item unit = item->CreateItem();
  Log::info(std::to_string(item->Id));
  inventory->AddItem(unit, 1);
  inventory->Save();
}

void stockShelf(InventoryStack& shelf, int& by) {
  // AddObject returns nothing, so a risen count is the only sign that the shelf had room.
  const std::int32_t before = shelf.capcityUsed;
  shelf.AddObject();
  if (shelf.capcityUsed > before) countUp(by);
}

void InventoryStack::RemoveObject() {
  if (capcityUsed > totalCapcity) return;
  --capcityUsed;
  showVisual(capcityUsed, false);
  CapicityChecker();
  if (!item || !inventory) return;
  inventory->RemoveItem(item->CreateItem());
  inventory->Save();
}

void InventoryStack::onFrame() {
  // Development key: empties the record; the shelf keeps what it shows.
  if (Input* in = engine().service<Input>(); in && in->keyDown(Key::y) && inventory) inventory->Clear();
}

}  // namespace sf
