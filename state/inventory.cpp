/*
 * Builds items from their designer assets, numbers them in the database and keeps them in the
 * slots of an inventory that is saved to its own file. The database hands out the ids on loading,
 * and the slots find their items by these ids, so the order of its list matters to saved
 * inventories. Access to the slots goes through slots(), which first makes sure that they exist.
 */
#include "state/inventory.h"

#include <algorithm>

#include "platform/data/registry.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "state/goods.h"
#include "state/saving.h"

namespace sf {

SF_REGISTER_TYPE(FoodObject);
SF_REGISTER_TYPE(EquipmentObject);
SF_REGISTER_TYPE(DefaultObject);
SF_REGISTER_TYPE(ItemDatabaseObject);
SF_REGISTER_TYPE(InventoryObject);
SF_REGISTER_TYPE(GroundItem);

// Food, equipment and default items share these.
void ItemObject::describe(TypeBuilder<ItemObject>& t) {
  t.fields(SF_MEMBERS(name, uiDisplay, description, buffs)).state(SF_MEMBERS(Id, type));
}

void ItemDatabaseObject::describe(TypeBuilder<ItemDatabaseObject>& t) {
  t.fields(SF_MEMBERS(Items, goods));
}

void InventoryObject::describe(TypeBuilder<InventoryObject>& t) {
  t.fields(SF_MEMBERS(savePath)).unit("save file").unique().fields(SF_MEMBERS(database, Container));
}

void InventoryObject::onLoaded() { saving::registerOwner(*this); }

void GroundItem::describe(TypeBuilder<GroundItem>& t) {
  t.fields(SF_MEMBERS(item));
}

namespace {
// Outside a running engine the rolls come from a generator of their own, so items can still be
// created.
Random& gameRandom() {
  static Random fallback;
  Engine* e = Engine::current();
  return e ? e->random() : fallback;
}

bool hasBuffs(const Item& item) { return item.buffs && !item.buffs->empty(); }
}  // namespace

void GenerateValue(ItemBuff& buff, Random& random) { buff.value = random.range(buff.min, buff.max); }

ItemBuff MakeBuff(Attributes attribute, int min, int max, Random& random) {
  ItemBuff b;
  b.attribute = attribute;
  b.min = min;
  b.max = max;
  GenerateValue(b, random);
  return b;
}

Item ItemObject::CreateItem(Random& random) const {
  Item it;
  it.Name = name;
  it.Id = Id;
  // The list is set even when the asset has no buffs, which is why hasBuffs tests for an empty
  // list as well as a missing one.
  it.buffs = std::vector<Ref<ItemBuff>>{};
  for (const ItemBuff& range : buffs)
    it.buffs->push_back(std::make_shared<ItemBuff>(MakeBuff(range.attribute, range.min, range.max, random)));
  return it;
}

Item ItemObject::CreateItem() const { return CreateItem(gameRandom()); }

void ItemDatabaseObject::onLoaded() {
  // Goods not listed yet go at the end, so the listed items keep their positions and with them
  // their ids.
  if (goods)
    for (const GoodsKind& k : goods->kinds)
      if (k.item && std::find(Items.begin(), Items.end(), k.item) == Items.end()) Items.push_back(k.item);
  GetItem.clear();
  for (size_t i = 0; i < Items.size(); ++i) {
    // An empty entry still uses up its number: with the second of three entries null, the others
    // get ids 0 and 2.
    if (!Items[i]) continue;
    Items[i]->Id = int(i);
    GetItem[int(i)] = Items[i];
  }
}

void UpdateSlot(InventorySlot& slot, int id, Ref<Item> item, int amount) {
  slot.ID = id;
  slot.item = std::move(item);
  slot.amount = amount;
}

// Creates the list and fills null entries, so callers may dereference what they get without a
// check.
std::vector<Ref<InventorySlot>>& InventoryObject::slots() {
  if (!Container.Items) Container.Items.emplace();
  for (auto& s : *Container.Items)
    if (!s) s = std::make_shared<InventorySlot>();
  return *Container.Items;
}

// Even a const read may therefore fill in missing slots of the container.
const std::vector<Ref<InventorySlot>>& InventoryObject::slots() const {
  return const_cast<InventoryObject*>(this)->slots();
}

int InventoryObject::firstAmount() const {
  const auto& s = slots();
  return s.empty() ? 0 : s.front()->amount;
}

void InventoryObject::AddItem(const Item& item, int amount) {
  // Items with buffs carry rolled values of their own, so they are not stacked on a slot with the
  // same id but take a free one.
  if (!hasBuffs(item)) {
    for (auto& slot : slots())
      if (slot->ID == item.Id) {
        AddAmount(*slot, amount);
        return;
      }
  }
  SetEmptySlot(item, amount);
}

InventorySlot* InventoryObject::SetEmptySlot(const Item& item, int amount) {
  // A negative ID marks a free slot. With none left the container stays as it is and the result is
  // null.
  for (auto& slot : slots())
    if (slot->ID < 0) {
      UpdateSlot(*slot, item.Id, std::make_shared<Item>(item), amount);
      return slot.get();
    }
  return nullptr;
}

void InventoryObject::RemoveCash(const Item& item, int amount) {
  for (auto& slot : slots())
    if (slot->item && slot->item->Id == item.Id) RemoveAmount(*slot, amount);
}

void InventoryObject::RemoveItem(const Item& item) { RemoveCash(item, 1); }

void InventoryObject::MoveItem(InventorySlot& a, InventorySlot& b) {
  // The copy keeps b's old contents, which the next three lines overwrite, so the two slots swap;
  // moving a slot onto itself changes nothing.
  InventorySlot keep = b;
  b.ID = a.ID;
  b.item = a.item;
  b.amount = a.amount;
  a.ID = keep.ID;
  a.item = keep.item;
  a.amount = keep.amount;
}

bool InventoryObject::Save() const { return saving::save(savePath, Container); }

void InventoryObject::Load() {
  std::optional<Inventory> saved = saving::load<Inventory>(savePath);
  if (!saved) return;
  // Overwrites slot by slot and keeps the container's own size: with 5 slots here and 3 in the
  // file, the last two stay as they are, and a null entry in the file also leaves its slot alone.
  auto& mine = slots();
  const auto& theirs = saved->Items ? *saved->Items : std::vector<Ref<InventorySlot>>{};
  // A file with fewer slots (written before the container grew) restores what it has.
  for (size_t i = 0; i < mine.size() && i < theirs.size(); ++i) {
    if (!theirs[i]) continue;
    UpdateSlot(*mine[i], theirs[i]->ID, theirs[i]->item, theirs[i]->amount);
  }
}

void InventoryObject::Clear() {
  saving::clear(savePath);
  Container = Inventory{};
}

}  // namespace sf
