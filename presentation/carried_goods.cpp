#include "presentation/carried_goods.h"

#include "carriers/player.h"
#include "platform/data/registry.h"
#include "state/goods.h"
#include "state/inventory.h"

namespace sf {

SF_REGISTER_TYPE(CarriedGoods);

void CarriedGoods::describe(TypeBuilder<CarriedGoods>& t) { t.fields(SF_MEMBERS(inventory, goods, kinds)); }

const ItemObject* CarriedGoods::itemFor(StackTpye kind) const {
  if (goods.empty() && kinds) {
    const GoodsKind* row = kinds->find(kind);
    return row ? row->item : nullptr;
  }
  for (const GoodsItem& g : goods)
    if (g.kind == kind) return g.item;
  return nullptr;
}

void CarriedGoods::onFrame() {
  Player* p = Player::instance;
  if (!p || !inventory) return;
  auto& slots = inventory->slots();
  const ItemObject* shownItem = itemFor(shownKind_);
  // The pile is as the container last showed it, and the container holds less: the panel
  // took units away.
  if (shownItem && shown_ > 0 && p->pickedObjType == shownKind_ && p->pickedCapcity == shown_) {
    int held = 0;
    for (const auto& s : slots)
      if (s->ID == shownItem->Id) held += std::max(s->amount, 0);
    for (int k = held; k < shown_; ++k) p->ThrowAway();
  }
  const ItemObject* item = itemFor(p->pickedObjType);
  const int n = item ? std::max(p->pickedCapcity, 0) : 0;
  // The slot that holds the kind keeps its place in the grid; every other slot is emptied.
  bool placed = false;
  for (auto& s : slots) {
    if (!placed && n > 0 && s->ID == item->Id) {
      s->amount = n;
      placed = true;
    } else if (s->ID >= 0) {
      UpdateSlot(*s, -1, nullptr, 0);
    }
  }
  if (!placed && n > 0) inventory->SetEmptySlot(item->CreateItem(), n);
  shownKind_ = p->pickedObjType;
  shown_ = p->pickedCapcity;
}

}  // namespace sf
