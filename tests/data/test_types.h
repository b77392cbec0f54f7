#pragma once
// A small cast of game-like types for the loader tests: enums, records, interfaces, assets.
#include <functional>
#include <string>
#include <vector>

#include "platform/data/loader.h"

namespace sf::test {

enum class StackTpye { toys = 0, cloths = 1, pizza = 3, none = 10 };

class ItemAsset : public Asset {
  SF_ASSET(ItemAsset)
 public:
  std::string Name;
  int Id = 0;
};

struct InventorySlot {
  int ID = -1;
  ItemAsset* item = nullptr;
  int amount = 0;
};

class InventoryObject : public Asset {
  SF_ASSET(InventoryObject)
 public:
  std::string savePath;
  std::vector<InventorySlot> Items;
  int loaded = 0;
  void onLoaded() override { ++loaded; }
};

struct IObserver {
  virtual ~IObserver() = default;
  virtual void Notify() = 0;
};

class Shelf : public Component {
  SF_COMPONENT(Shelf)
 public:
  StackTpye type = StackTpye::none;
  int totalCapcity = 0;
  SceneObject* workerPoint = nullptr;
  SceneObject* self = nullptr;
};

class Customer : public Component, public IObserver {
  SF_COMPONENT(Customer)
 public:
  void Notify() override {}
  StackTpye customerWants = StackTpye::none;
};

class CashCounter : public Component {
  SF_COMPONENT(CashCounter)
 public:
  std::vector<IObserver*> cust;
  Shelf* shelf = nullptr;
  int billed = 0;
  float speed = 0;
  std::string said;
  SceneObject* pointed = nullptr;
  void Bill() { ++billed; }
  void SetBilled(int n) { billed = n; }
  void SetSpeed(float f) { speed = f; }
  void Say(const std::string& s) { said = s; }
  void Point(SceneObject* o) { pointed = o; }
};

struct SubStacks {
  Shelf* stack = nullptr;
  bool isAvailable = false;
  SceneObject* onner = nullptr;
  int customerCapacity = 0;
};

struct Stacks {
  StackTpye theseStackContains = StackTpye::none;
  std::vector<SubStacks> stacks;
  CashCounter* cashCounter = nullptr;
};

class RoomManager : public Component {
  SF_COMPONENT(RoomManager)
 public:
  std::vector<Stacks> rooms;
  std::vector<SceneObject*> outPositions;
  float rate = 0;
  bool open = false;
  Vec3 offset{0.f};
  Vec4 tint{0.f};
  TemplateRef popup;
  int customerNo = 0;  // working state
};

class Holder : public Component {
  SF_COMPONENT(Holder)
 public:
  InventoryObject* inventory = nullptr;
  std::vector<ItemAsset*> items;
};

class Button : public Component {
  SF_COMPONENT(Button)
 public:
  std::vector<std::function<void()>> onClick;
  void click() {
    for (auto& f : onClick)
      if (f) f();
  }
};

inline void registerTestTypes(Registry& reg) {
  reg.enumeration<StackTpye>("StackTpye")
      .value("toys", StackTpye::toys)
      .value("cloths", StackTpye::cloths)
      .value("pizza", StackTpye::pizza)
      .value("none", StackTpye::none);
  reg.type<ItemAsset>().field("Name", &ItemAsset::Name).field("Id", &ItemAsset::Id);
  reg.record<InventorySlot>("InventorySlot")
      .field("ID", &InventorySlot::ID)
      .field("item", &InventorySlot::item)
      .field("amount", &InventorySlot::amount);
  reg.type<InventoryObject>().field("savePath", &InventoryObject::savePath).required().field("Items", &InventoryObject::Items);
  reg.type<Shelf>()
      .field("type", &Shelf::type)
      .field("totalCapcity", &Shelf::totalCapcity)
      .field("workerPoint", &Shelf::workerPoint)
      .field("self", &Shelf::self);
  reg.type<Customer>().field("customerWants", &Customer::customerWants);
  reg.type<CashCounter>()
      .field("cust", &CashCounter::cust)
      .field("shelf", &CashCounter::shelf)
      .op("Bill", &CashCounter::Bill)
      .op("SetBilled", &CashCounter::SetBilled)
      .op("SetSpeed", &CashCounter::SetSpeed)
      .op("Say", &CashCounter::Say)
      .op("Point", &CashCounter::Point);
  reg.record<SubStacks>("SubStacks")
      .field("stack", &SubStacks::stack)
      .field("isAvailable", &SubStacks::isAvailable)
      .field("onner", &SubStacks::onner)
      .field("customerCapacity", &SubStacks::customerCapacity);
  reg.record<Stacks>("Stacks")
      .field("theseStackContains", &Stacks::theseStackContains)
      .field("stacks", &Stacks::stacks)
      .field("cashCounter", &Stacks::cashCounter);
  reg.type<RoomManager>()
      .field("rooms", &RoomManager::rooms)
      .field("outPositions", &RoomManager::outPositions)
      .field("rate", &RoomManager::rate)
      .field("open", &RoomManager::open)
      .field("offset", &RoomManager::offset)
      .field("tint", &RoomManager::tint)
      .field("popup", &RoomManager::popup)
      .state("customerNo", &RoomManager::customerNo);
  reg.type<Holder>().field("inventory", &Holder::inventory).field("items", &Holder::items);
  reg.type<Button>().field("onClick", &Button::onClick);
}

}  // namespace sf::test
