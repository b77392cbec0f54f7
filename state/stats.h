#pragma once
// Running counts of what happened in the store, for progress lines and end-of-run summaries.
#include <memory>

#include "platform/engine/engine.h"

namespace sf {

struct StoreStats {
  int served = 0;     // customers billed at a counter
  int gaveUp = 0;     // customers who left without paying
  int stocked = 0;    // units put on shelves, by anyone
  int collected = 0;  // cash pieces taken into the wallet
  int earned = 0;     // cash into the wallet in play (the first-play grant left out)
  int spent = 0;      // cash out of the wallet
};

// The engine's counts (made on first use).
inline StoreStats& storeStats(Engine& e) {
  if (StoreStats* s = e.service<StoreStats>()) return *s;
  auto s = std::make_shared<StoreStats>();
  e.setService<StoreStats>(s);
  return *s;
}

}  // namespace sf
