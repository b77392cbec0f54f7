/*
 * Ties text names to the members of the saved records, the item definitions and the game-state
 * types, so that a Registry can find them by name. It is one pass over the registry it is handed,
 * and nothing is kept here afterwards. Enumerations go in first, and records that are held by
 * others go in ahead of their holders. Strings and member pointers are separate, so renaming a C++
 * member leaves its registered name as it was.
 */
#include "state/register.h"

#include "platform/data/registry.h"
#include "platform/ui/widgets.h"
#include "state/data_clear.h"
#include "state/game_manager.h"
#include "state/inventory.h"

namespace sf {

void registerStateTypes(Registry& reg) {
  // Names are tied to enumerators, not to positions, so the unused value 2 needs no entry: "pizza"
  // gives 3. The list is kept by hand beside SF_ENUM in records.h, and a new kind has to be added
  // to both.
  reg.enumeration<StackTpye>("StackTpye")
      .value("toys", StackTpye::toys)
      .value("cloths", StackTpye::cloths)
      .value("pizza", StackTpye::pizza)
      .value("basketBall", StackTpye::basketBall)
      .value("RugyBall", StackTpye::RugyBall)
      .value("menCloth", StackTpye::menCloth)
      .value("femaleCloth", StackTpye::femaleCloth)
      .value("mobile", StackTpye::mobile)
      .value("laptop", StackTpye::laptop)
      .value("none", StackTpye::none);
  reg.enumeration<Attributes>("Attributes")
      .value("Agility", Attributes::Agility)
      .value("Intellect", Attributes::Intellect)
      .value("Stamina", Attributes::Stamina)
      .value("Strength", Attributes::Strength);
  reg.enumeration<ItemType>("ItemType")
      .value("Food", ItemType::Food)
      .value("Equipment", ItemType::Equipment)
      .value("Default", ItemType::Default);

  // Saved records, as designers write their starting contents.
  reg.record<ItemBuff>("ItemBuff")
      .field("attribute", &ItemBuff::attribute)
      .field("value", &ItemBuff::value)
      .field("min", &ItemBuff::min)
      .field("max", &ItemBuff::max);
  // Name and buffs are optionals, so null and empty are different contents; a default-built Item
  // has both empty.
  reg.record<Item>("Item").field("Name", &Item::Name).field("Id", &Item::Id).field("buffs", &Item::buffs);
  // Emptiness goes by a negative ID, so ID 0 is a real item. A default-built slot has ID -1, a
  // null item and amount 0.
  reg.record<InventorySlot>("InventorySlot")
      .field("ID", &InventorySlot::ID)
      .field("item", &InventorySlot::item)
      .field("amount", &InventorySlot::amount);
  reg.record<Inventory>("Inventory").field("Items", &Inventory::Items);
  reg.record<SubSavedStacks>("SubSavedStacks").field("isAvailable", &SubSavedStacks::isAvailable);
  // A default-built entry holds toys (0), not none (10).
  reg.record<SavedStacks>("SavedStacks")
      .field("theseStackContains", &SavedStacks::theseStackContains)
      .field("stacks", &SavedStacks::stacks)
      .field("isCounterAvailaible", &SavedStacks::isCounterAvailaible);
  // Position is identity in rooms and in their stacks: overlayShelfFlags matches saved flags to
  // entries by index, so inserting one in the middle shifts the later flags onto other shelves.
  reg.record<RoomSlotSaving>("RoomSlotSaving").field("rooms", &RoomSlotSaving::rooms);
  reg.record<RoomManagerSaving>("RoomManagerSaving")
      .field("isAvailable", &RoomManagerSaving::isAvailable)
      .field("isVendingAvaiLaible", &RoomManagerSaving::isVendingAvaiLaible);
  // Each level indexes its own price array: at currentSpeedLevel 2 the next level costs
  // priceSpeed[2], so an array of three prices has none for level 3.
  reg.record<Info>("Info")
      .field("isAvailaible", &Info::isAvailaible)
      .field("currentSpeedLevel", &Info::currentSpeedLevel)
      .field("priceSpeed", &Info::priceSpeed)
      .field("currentCapacityLevel", &Info::currentCapacityLevel)
      .field("CurrentCapacityPrice", &Info::CurrentCapacityPrice);
  reg.record<SavingInfo>("SavingInfo").field("info", &SavingInfo::info);
  reg.record<Savingtutdata>("Savingtutdata")
      .field("tuttaskno", &Savingtutdata::tuttaskno)
      .field("isCompleted", &Savingtutdata::isCompleted);

  // Item definitions and containers.
  auto itemFields = [](auto builder) {
    // The builder's type differs for each registered type, hence the generic parameter. Members
    // are named through ItemObject, so the list fits only classes that derive from it.
    builder.field("name", &ItemObject::name)
        .state("Id", &ItemObject::Id)
        .field("uiDisplay", &ItemObject::uiDisplay)
        .state("type", &ItemObject::type)
        .field("description", &ItemObject::description)
        .field("buffs", &ItemObject::buffs);
  };
  itemFields(reg.type<FoodObject>());
  itemFields(reg.type<EquipmentObject>());
  itemFields(reg.type<DefaultObject>());
  // A saved Item::Id is an index into the item database, so reordering its definitions changes
  // what existing saves refer to.
  reg.type<ItemDatabaseObject>().field("Items", &ItemDatabaseObject::Items);
  reg.type<InventoryObject>()
      .field("savePath", &InventoryObject::savePath)
      .field("database", &InventoryObject::database)
      .field("Container", &InventoryObject::Container);
  reg.type<GroundItem>().field("item", &GroundItem::item);

  reg.record<TotalRooms>("TotalRooms")
      .field("room", &TotalRooms::room)
      .field("isAvailable", &TotalRooms::isAvailable)
      .field("roomOnner", &TotalRooms::roomOnner)
      .field("roomWalls", &TotalRooms::roomWalls);
  // The op entries bind methods rather than data, so a caller that has only the text
  // "AddPlayerCash" can reach the method.
  reg.type<GameManager>()
      .field("tutorialManger", &GameManager::tutorialManger)
      .field("player", &GameManager::player)
      .state("playerCoins", &GameManager::playerCoins)
      .field("playerCoinText", &GameManager::playerCoinText)
      .field("roomManagers", &GameManager::roomManagers)
      .state("roomUnlocked", &GameManager::roomUnlocked)
      .field("turnbyturnOnner", &GameManager::turnbyturnOnner)
      .field("savePath", &GameManager::savePath)
      .state("savings", &GameManager::savings)
      .field("item", &GameManager::item)
      .field("cashInventory", &GameManager::cashInventory)
      .field("cashMan", &GameManager::cashMan)
      .field("customerUpgradeBtn", &GameManager::customerUpgradeBtn)
      .field("playerUpgradeBtn", &GameManager::playerUpgradeBtn)
      .field("mainCam", &GameManager::mainCam)
      .field("otherCam", &GameManager::otherCam)
      .field("VendingMachines", &GameManager::VendingMachines)
      .field("VendingMachinesOnners", &GameManager::VendingMachinesOnners)
      .field("loadingbar", &GameManager::loadingbar)
      .field("loadingpanel", &GameManager::loadingpanel)
      .field("adImage", &GameManager::adImage)
      .field("adText", &GameManager::adText)
      .op("AddPlayerCash", &GameManager::AddPlayerCash)
      .op("RemovePlayerCash", &GameManager::RemovePlayerCash)
      .op("unlockRoom", &GameManager::unlockRoom)
      .op("VendingMachineUnlocked", &GameManager::VendingMachineUnlocked)
      .op("CashManSpawner", &GameManager::CashManSpawner)
      .op("Adpreviwer", &GameManager::Adpreviwer)
      .op("Vibrate", &GameManager::Vibrate)
      .op("HomeBtn", &GameManager::HomeBtn)
      .op("DoLoadingAnimation", &GameManager::DoLoadingAnimation)
      .op("Save", &GameManager::Save)
      .op("Load", &GameManager::Load)
      .op("Clear", &GameManager::Clear);

  reg.type<DataClear>()
      .field("gm", &DataClear::gm)
      .field("upgrades", &DataClear::upgrades)
      .field("playerUpgrade", &DataClear::playerUpgrade)
      .field("roomManagers", &DataClear::roomManagers)
      .field("inventoryObjects", &DataClear::inventoryObjects)
      .field("tutmanager", &DataClear::tutmanager)
      .state("savePaths", &DataClear::savePaths);
  reg.type<RoomManagerS>().field("savePath", &RoomManagerS::savePath).field("room", &RoomManagerS::room);
}

}  // namespace sf
