#pragma once
// Running counts of what happened in the game, for progress lines, end-of-run summaries and
// the balance report's figures.
#include <cstdint>
#include <map>
#include <memory>

#include "platform/engine/describe.h"
#include "platform/engine/engine.h"
#include "state/inventory.h"

namespace sf {

// What cash in the wallet came from.
enum class Income : std::int32_t { sales, courierGift, firstPlayGrant, dailyReward, selectionVideo, other };
SF_ENUM(Income, sales, courierGift, firstPlayGrant, dailyReward, selectionVideo, other)

// What cash from the wallet went on.
enum class Spending : std::int32_t { roomPad, shelfPad, counterPad, vendingPad, staffHire, staffLevel, playerLevel, skin, other };
SF_ENUM(Spending, roomPad, shelfPad, counterPad, vendingPad, staffHire, staffLevel, playerLevel, skin, other)

struct StoreStats {
  int arrived = 0;          // customers let into a room
  int served = 0;           // customers billed at a counter
  int gaveUp = 0;           // customers who left without paying
  int stocked = 0;          // units put on shelves, by anyone
  int stockedByPlayer = 0;  // of those, by the player character
  int stockedByWorkers = 0;
  int collected = 0;        // cash pieces taken into the wallet
  // Cash, by what moved it. Their sums differ by exactly the wallet's change while the
  // changes are booked where they happen.
  std::map<Income, long long> earned;
  std::map<Spending, long long> spent;

  // Cash into the wallet in play (the first-play grant left out), and cash out of it.
  long long earnedInPlay() const {
    long long n = 0;
    for (const auto& [from, cash] : earned) n += from == Income::firstPlayGrant ? 0 : cash;
    return n;
  }
  long long spentTotal() const {
    long long n = 0;
    for (const auto& [on, cash] : spent) n += cash;
    return n;
  }
};

// Counts of type T that live as long as the engine (made on first use).
template <class T>
T& runCounts(Engine& e) {
  if (T* s = e.service<T>()) return *s;
  auto s = std::make_shared<T>();
  e.setService<T>(s);
  return *s;
}

inline StoreStats& storeStats(Engine& e) { return runCounts<StoreStats>(e); }

// Runs `change` on the wallet and books what it did to the balance under `use` (a refund
// books a negative amount, so the sums still match the wallet).
template <class Use, class F>
void bookWallet(Engine& e, const InventoryObject* wallet, Use use, F&& change) {
  const long long before = wallet ? wallet->firstAmount() : 0;
  change();
  const long long after = wallet ? wallet->firstAmount() : 0;
  StoreStats& s = storeStats(e);
  if constexpr (std::is_same_v<Use, Income>)
    countUp(s.earned[use], after - before);
  else
    countUp(s.spent[use], before - after);
}

}  // namespace sf
