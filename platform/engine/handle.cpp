/*
 * Hands out and retires the slot and generation pairs that handles check, reusing freed slots
 * before growing the table.
 */
#include "platform/engine/handle.h"

#include "platform/engine/object.h"

namespace sf {

LifeId LifeTable::acquire() {
  if (!free_.empty()) {
    const std::uint32_t slot = free_.back();
    free_.pop_back();
    return {slot, gens_[slot]};
  }
  gens_.push_back(1);
  return {static_cast<std::uint32_t>(gens_.size() - 1), 1};
}

void LifeTable::release(LifeId id) {
  // A second release would otherwise free the slot twice, and two targets would share it.
  if (!alive(id)) return;
  std::uint32_t& g = gens_[id.slot];
  if (++g == 0) g = 1;  // 0 means "never alive"
  free_.push_back(id.slot);
}

std::size_t LifeTable::live() { return gens_.size() - 1 - free_.size(); }

LifeId lifeOf(const SceneObject* o) { return o ? o->lifeId() : LifeId{}; }
LifeId lifeOf(const Component* c) { return c ? c->lifeId() : LifeId{}; }

}  // namespace sf
