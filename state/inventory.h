#pragma once
// Item containers, item definitions and the item database: designer data assets that hold
// every persistent count of the game in the first slot of a container.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/asset.h"
#include "platform/engine/counts.h"
#include "platform/engine/object.h"
#include "state/records/records.h"
#include "state/saving.h"

namespace sf {

class ItemDatabaseObject;
class GoodsKinds;
class Random;

enum class ItemType : std::int32_t { Food = 0, Equipment = 1, Default = 2 };
SF_ENUM(ItemType, Food, Equipment, Default)

// An item definition. `Id` is its index in the item database.
class ItemObject : public Asset {
 public:
  using Self = ItemObject;
  static void describe(TypeBuilder<Self>& t);

  std::string name;  // the asset's name, given to items made from it
  std::int32_t Id = 0;
  std::string uiDisplay;  // picture shown in item widgets
  ItemType type = ItemType::Default;
  std::string description;
  std::vector<ItemBuff> buffs;  // the ranges values are drawn from

  // A new item record: the definition's name and id, each buff drawn from its range.
  Item CreateItem(Random& random) const;
  Item CreateItem() const;
};

class FoodObject : public ItemObject {
  SF_ASSET(FoodObject)
 public:
  FoodObject() { type = ItemType::Food; }
  void onLoaded() override { type = ItemType::Food; }
};

class EquipmentObject : public ItemObject {
  SF_ASSET(EquipmentObject)
 public:
  EquipmentObject() { type = ItemType::Equipment; }
  void onLoaded() override { type = ItemType::Equipment; }
};

class DefaultObject : public ItemObject {
  SF_ASSET(DefaultObject)
 public:
  DefaultObject() { type = ItemType::Default; }
  void onLoaded() override { type = ItemType::Default; }
};

class ItemDatabaseObject : public Asset {
  SF_ASSET(ItemDatabaseObject)
 public:
  static void describe(TypeBuilder<Self>& t);

  std::vector<ItemObject*> Items;
  std::map<int, ItemObject*> GetItem;
  GoodsKinds* goods = nullptr;  // its kinds' items follow those of Items, in the table's order

  // Ids are list positions, assigned each time the database is loaded.
  void onLoaded() override;
};

// Draws a buff's value from [min, max) (exactly min when they are equal).
void GenerateValue(ItemBuff& buff, Random& random);
ItemBuff MakeBuff(Attributes attribute, int min, int max, Random& random);

// Slot operations on the saved record.
void UpdateSlot(InventorySlot& slot, int id, Ref<Item> item, int amount);
// Amounts stop at the limits of the saved 32-bit ints rather than wrap round: a wallet at the
// top keeps the most it can hold instead of turning into a debt.
inline void AddAmount(InventorySlot& slot, int value) { slot.amount = saturated(std::int64_t(slot.amount) + value); }
inline void RemoveAmount(InventorySlot& slot, int value) { slot.amount = saturated(std::int64_t(slot.amount) - value); }

// An item container: a fixed number of slots, saved to its own file.
class InventoryObject : public Asset, public SavingBehaviour {
  SF_ASSET(InventoryObject)
 public:
  static void describe(TypeBuilder<Self>& t);

  std::string savePath;
  ItemDatabaseObject* database = nullptr;
  Inventory Container;

  void AddItem(const Item& item, int amount);
  // The slot used, or null when the container is full (the amount is lost).
  InventorySlot* SetEmptySlot(const Item& item, int amount);
  void RemoveCash(const Item& item, int amount);
  void RemoveItem(const Item& item);
  static void MoveItem(InventorySlot& a, InventorySlot& b);

  // Known to the save layer from the moment it is loaded, for the reset.
  void onLoaded() override;
  // Returns false (logged) when the file could not be written.
  bool Save() const;
  void Load();
  void Clear() override;
  const std::string& saveFile() const override { return savePath; }

  // The container's slots (never null entries after load).
  std::vector<Ref<InventorySlot>>& slots();
  const std::vector<Ref<InventorySlot>>& slots() const;
  // The amount of the first slot: the count every holder keeps here (0 when there is no slot).
  int firstAmount() const;
};

// A loose item lying in the scene; the player character picks it up.
class GroundItem : public Component {
  SF_COMPONENT(GroundItem)
 public:
  static void describe(TypeBuilder<Self>& t);

  ItemObject* item = nullptr;
};

}  // namespace sf
