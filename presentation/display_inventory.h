#pragma once
// The inventory grid panel: one slot widget per slot of an item container, refreshed every
// frame; drag a slot onto another to swap the two, or off every slot to take one unit away.
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/data/loader.h"
#include "platform/engine/object.h"
#include "state/records/records.h"

namespace sf {

class InventoryObject;

// What the pointer drags and what it is over.
struct MouseItem {
  Handle<SceneObject> obj;  // the drag picture following the pointer
  Ref<InventorySlot> item;
  Ref<InventorySlot> hoverItem;
  Handle<SceneObject> hoverObj;
};

class DisplayInventory : public Component {
  SF_COMPONENT(DisplayInventory)
 public:
  static void describe(TypeBuilder<Self>& t);

  static constexpr float kDragImageSize = 50.f;

  MouseItem mouseItem;
  TemplateRef inventoryPrefab;
  InventoryObject* inventory = nullptr;
  std::int32_t X_START = 0;
  std::int32_t Y_START = 0;
  std::int32_t X_SPACE_BETWEEN_ITEM = 0;
  std::int32_t NUMBER_OF_COLUMN = 1;
  std::int32_t Y_SPACE_BETWEEN_ITEMS = 0;
  // Which container slot each widget shows, in the container's order.
  std::vector<std::pair<Handle<SceneObject>, Ref<InventorySlot>>> itemsDisplayed;

  void onFirstActivated() override;
  void onFrame() override;
  void onDeactivated() override;

  void CreateSlots();
  void UpdateSlots();
  Vec3 GetPosition(int i);
  void OnEnter(SceneObject* obj);
  void OnExit(SceneObject* obj);
  void OnDragStart(SceneObject* obj);
  void OnDrag(SceneObject* obj);
  void OnDragEnd(SceneObject* obj);

  // The slot a widget shows, or null.
  Ref<InventorySlot> slotOf(const SceneObject* widget) const;

 private:
  void dropDrag();
  Vec2 pointer_{0.f};
  bool warnedColumns_ = false;
};

}  // namespace sf
