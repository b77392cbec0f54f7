#pragma once
// The player's carried pile as an item container, for the inventory grid panel: one slot
// holds the kind carried with the number of units. A unit the panel takes away leaves the
// pile as well.
#include <vector>

#include "platform/engine/object.h"
#include "state/records/records.h"

namespace sf {

class InventoryObject;
class ItemObject;
class GoodsKinds;

// The item whose picture stands for a kind of goods.
struct GoodsItem {
  StackTpye kind = StackTpye::none;
  ItemObject* item = nullptr;
  SF_RECORD(GoodsItem, kind, item)
};

class CarriedGoods : public Component {
  SF_COMPONENT(CarriedGoods)
 public:
  static void describe(TypeBuilder<Self>& t);

  InventoryObject* inventory = nullptr;
  std::vector<GoodsItem> goods;
  GoodsKinds* kinds = nullptr;  // with no `goods` written, each kind's item from the goods table

  void onFrame() override;

 private:
  const ItemObject* itemFor(StackTpye kind) const;
  StackTpye shownKind_ = StackTpye::none;
  int shown_ = 0;
};

}  // namespace sf
