/*
 * Keeps a pile of cash pieces as a count, and shows that many objects from the list cash on a grid
 * worked out at first activation. AddCash() lays pieces on top up to the capacity. While the
 * player stays in contact, onFrame runs a timer and onTriggerStay takes the top piece off whenever
 * it runs out, crediting the wallet. Both directions write the change to the inventory record,
 * from which the next start reads the count back.
 */
#include "checkout/cash_stack.h"

#include "platform/data/registry.h"
#include "platform/engine/counts.h"
#include "platform/engine/engine.h"
#include "platform/engine/physics.h"
#include "platform/save/file_io.h"
#include "platform/services/particles.h"
#include "state/feedback.h"
#include "state/game_manager.h"
#include "state/inventory.h"
#include "state/sound_link.h"
#include "state/stats.h"

namespace sf {

SF_REGISTER_TYPE(CashStack);
SF_REGISTER_TYPE(Cash);

void CashStack::describe(TypeBuilder<CashStack>& t) {
  t.fields(SF_MEMBERS(AutoCashInsert, cashPrefab, stackOffset, zVal, rows, columns, currentCapacity, cash,
                      removingTime, cashHud, item, inventory, pickUpEffect))
      .field(SF_MEMBER(zVal)).unit("metres")
      .field(SF_MEMBER(rows)).unit("pieces").min(1)
      .field(SF_MEMBER(columns)).unit("pieces").min(1)
      .field(SF_MEMBER(currentCapacity)).unit("cash pieces").min(0)
      .field(SF_MEMBER(removingTime)).unit("seconds").above(0)
      .state(SF_MEMBERS(currentCash, stackPositions, time, removing))
      .ops(SF_MEMBERS(CashOnner, AddCash));
}

namespace {

constexpr int kLinesPerLevel = 4;

bool isPlayer(const Collider& c) { return c.object().tag == "Player"; }

}  // namespace

void CashStack::onFirstActivated() {
  if (inventory) {
    inventory->Load();
    currentCash = inventory->firstAmount();
  }
  startPosition_ = object().position();
  stackPositions.clear();
  for (int r = 0; r < rows; ++r) {
    for (int k = 0; k < kLinesPerLevel; ++k) {
      for (int c = 0; c < columns; ++c)
        stackPositions.emplace_back(startPosition_.x + stackOffset.x * float(c),
                                    startPosition_.y + stackOffset.y * float(r), startPosition_.z + stackOffset.z);
      stackOffset.z += zVal;
    }
    // stackOffset.z is the running line offset, so it returns to 0 for the next level to begin
    // above the first line.
    stackOffset.z = 0;
  }
  CashOnner();
  if (AutoCashInsert) startRoutine(autoInsert());
}

void CashStack::onFrame() {
  if (removing) time += engine().deltaTime();
}

bool CashStack::placePiece(std::int32_t i) {
  // A count beyond the grid or the visuals (a hand-edited file) shows what fits, never more.
  if (i < 0 || size_t(i) >= cash.size() || size_t(i) >= stackPositions.size() || !cash[size_t(i)]) return false;
  SceneObject* piece = cash[size_t(i)];
  piece->setPosition(stackPositions[size_t(i)]);
  piece->setRotation(identityRotation());
  piece->setActive(true);
  return true;
}

void CashStack::CashOnner() {
  for (std::int32_t i = 0; i < currentCash; ++i) placePiece(i);
}

// Records a change of one piece and saves at once. Without an inventory or an item the pile still
// works, but its count is not kept.
void CashStack::saveRecord(bool add) {
  if (!inventory || !item) return;
  const Item it = item->CreateItem();
  if (add)
    inventory->AddItem(it, 1);
  else
    inventory->RemoveItem(it);
  inventory->Save();
}

void CashStack::AddCash(int amount) {
  if (currentCash >= currentCapacity) {
    if (cashHud) cashHud->setActive(true);
    return;
  }
  // Pieces beyond the capacity are dropped: at 48 of 50, an amount of 5 adds 2.
  for (int n = 0; n < amount && currentCash < currentCapacity; ++n) {
    // The count before the increment is the index of the next free place.
    placePiece(currentCash);
    ++currentCash;
    saveRecord(true);
  }
  if (cashHud) cashHud->setActive(false);
}

void CashStack::RemoveCash(SceneObject*) {
  if (currentCash <= 0) return;
  // The last piece laid is the first to go, so the visible pieces stay the indices below
  // currentCash.
  const size_t top = size_t(currentCash - 1);
  if (top < cash.size() && cash[top]) cash[top]->setActive(false);
  --currentCash;
  countUp(storeStats(engine()).collected);
  saveRecord(false);
  if (currentCash > 0) {
    if (pickUpEffect) pickUpEffect->play();
  } else {
    // An emptied pile resets the timer, so the next one starts with a full interval.
    time = 0;
    removing = false;
    if (pickUpEffect) pickUpEffect->stop();
  }
}

void CashStack::onTriggerStay(Collider& other) {
  if (!isPlayer(other)) return;
  if (currentCash <= 0) {
    sound::stopCollecting();
    return;
  }
  sound::startCollecting();
  removing = true;
  // At most one piece goes per contact call, and the time left over is discarded, so a long frame
  // does not take several at once.
  if (time > removingTime) {
    time = 0;
    // The place is read before RemoveCash() lowers the count, which would make this index point
    // one piece too low.
    const size_t top = size_t(currentCash - 1);
    const Vec3 from = top < stackPositions.size() ? stackPositions[top] : object().position();
    // The stack's file and the wallet's: one commit, about ten a second while the player
    // collects, so it outlives a kill of the game but is not flushed for a power cut.
    save::CommitGroup commit(save::Durability::kill);
    RemoveCash(&other.object());
    if (GameManager::instance) GameManager::instance->earnCash(kPieceValue, Income::sales);
    feedback::collected(from, kPieceValue);
  }
}

void CashStack::onTriggerLeave(Collider& other) {
  if (!isPlayer(other)) return;
  // Stops the timer without clearing it; a player who comes back carries on from the time already
  // run.
  removing = false;
  if (pickUpEffect) pickUpEffect->stop();
  sound::stopCollecting();
}

Routine CashStack::autoInsert() {
  for (;;) {
    // A new wait of 40 to 190 seconds is drawn for each piece. A full pile refuses the piece, but
    // the loop goes on.
    co_await waitSeconds(engine().random().range(40, 190));
    AddCash(1);
  }
}

void Cash::onTriggerEnter(Collider& other) {
  if (isPlayer(other)) object().setActive(false);
}

}  // namespace sf
