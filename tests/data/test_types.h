/*
 * Gives loader tests components and assets to fill from JSON, with fields that range from plain
 * numbers to handles, nested records, template references and handlers. Each type's describe tells
 * a TypeBuilder which members files may set and which methods handlers may call by name. Members
 * left out of it, such as `billed` or `loaded`, are results that tests read back.
 * registerTestTypes puts the types into a registry, and testRegistry hands out one shared registry
 * to load and dump with.
 */
#pragma once
// A small cast of game-like types for the loader tests: enums, records, interfaces, assets.
#include <functional>
#include <string>
#include <vector>

#include "platform/data/loader.h"

namespace sf::test {

// The numbers have gaps, and rows of a KindTable can add names beside these. Zero is toys, so
// fields of this type start as `none` explicitly; a zeroed field would mean toys.
enum class StackTpye { toys = 0, cloths = 1, pizza = 3, none = 10 };
SF_ENUM(StackTpye, toys, cloths, pizza, none)

class ItemAsset : public Asset {
  SF_ASSET(ItemAsset)
 public:
  static void describe(TypeBuilder<Self>& t) { t.fields(SF_MEMBERS(Name, Id)); }
  std::string Name;
  int Id = 0;
};

struct InventorySlot {
  SF_RECORD(InventorySlot, ID, item, amount)
  int ID = -1;
  // Points to an asset held elsewhere and is null for an empty slot.
  ItemAsset* item = nullptr;
  int amount = 0;
};

class InventoryObject : public Asset {
  SF_ASSET(InventoryObject)
 public:
  static void describe(TypeBuilder<Self>& t) {
    // The order matters: required, unit and unique belong to savePath, the field named just before
    // them, while Items is added afterwards without them.
    t.fields(SF_MEMBERS(savePath)).required().unit("save file").unique().fields(SF_MEMBERS(Items));
  }
  std::string savePath;
  std::vector<InventorySlot> Items;
  // Counts the calls of onLoaded. It is not described, so a file cannot set it.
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
  static void describe(TypeBuilder<Self>& t) { t.fields(SF_MEMBERS(type, totalCapcity, workerPoint, self)); }
  StackTpye type = StackTpye::none;
  int totalCapcity = 0;
  Handle<SceneObject> workerPoint;
  Handle<SceneObject> self;
};

class Customer : public Component, public IObserver {
  SF_COMPONENT(Customer)
 public:
  static void describe(TypeBuilder<Self>& t) { t.fields(SF_MEMBERS(customerWants)); }
  void Notify() override {}
  StackTpye customerWants = StackTpye::none;
};

class CashCounter : public Component {
  SF_COMPONENT(CashCounter)
 public:
  static void describe(TypeBuilder<Self>& t) {
    // The five ops take no argument, an int, a float, a string and an object, so one component can
    // exercise each of these kinds of handler argument.
    t.fields(SF_MEMBERS(cust, shelf)).ops(SF_MEMBERS(Bill, SetBilled, SetSpeed, Say, Point));
  }
  // Holds the interface, not Customer. A scene may name the object ("#shopper") or the component
  // ("#shopper/Customer").
  std::vector<Handle<IObserver>> cust;
  Handle<Shelf> shelf;
  int billed = 0;
  float speed = 0;
  std::string said;
  Handle<SceneObject> pointed;
  void Bill() { ++billed; }
  void SetBilled(int n) { billed = n; }
  void SetSpeed(float f) { speed = f; }
  void Say(const std::string& s) { said = s; }
  void Point(SceneObject* o) { pointed = o; }
};

struct SubStacks {
  SF_RECORD(SubStacks, stack, isAvailable, onner, customerCapacity)
  Handle<Shelf> stack;
  bool isAvailable = false;
  Handle<SceneObject> onner;
  int customerCapacity = 0;
};

struct Stacks {
  SF_RECORD(Stacks, theseStackContains, stacks, cashCounter)
  StackTpye theseStackContains = StackTpye::none;
  std::vector<SubStacks> stacks;
  Handle<CashCounter> cashCounter;
};

class RoomManager : public Component {
  SF_COMPONENT(RoomManager)
 public:
  static void describe(TypeBuilder<Self>& t) {
    t.fields(SF_MEMBERS(rooms, outPositions, rate, open, offset, tint, popup)).state(SF_MEMBERS(customerNo));
  }
  std::vector<Stacks> rooms;
  std::vector<Handle<SceneObject>> outPositions;
  float rate = 0;
  bool open = false;
  Vec3 offset{0.f};
  Vec4 tint{0.f};
  // Refers to a template and not to an object in the scene; a copy appears when instantiate is
  // called.
  TemplateRef popup;
  int customerNo = 0;  // working state
};

// A table whose rows add names to StackTpye.
struct KindRow {
  SF_RECORD(KindRow, kind, value)
  std::string kind;
  int value = 0;
};
class KindTable : public Asset {
  SF_ASSET(KindTable)
 public:
  // The two strings name members of KindRow and must change with them. A row with kind "books" and
  // value 11 lets a StackTpye field be written as "books".
  static void describe(TypeBuilder<Self>& t) { t.fields(SF_MEMBERS(rows)).addsNamesTo<StackTpye>("kind", "value"); }
  std::vector<KindRow> rows;
};

class Holder : public Component {
  SF_COMPONENT(Holder)
 public:
  static void describe(TypeBuilder<Self>& t) { t.fields(SF_MEMBERS(inventory, items, _spare, table)); }
  InventoryObject* inventory = nullptr;
  // Entries may be null, as in a file's list that contains null.
  std::vector<ItemAsset*> items;
  int _spare = 0;  // a field whose name starts like a note
  KindTable* table = nullptr;
};

// A pad with limits on its numbers and a save file of its own.
class Pad : public Component {
  SF_COMPONENT(Pad)
 public:
  static void describe(TypeBuilder<Self>& t) {
    // All fields are listed first; each later field call takes one up again to attach its unit and
    // limits. The number defaults, 0, 1 and {1, 2, 3}, lie within those limits.
    t.fields(SF_MEMBERS(price, pickTime, levels, savePath, inventory, markers))
        .field(SF_MEMBER(price)).unit("cash").min(0)
        .field(SF_MEMBER(pickTime)).unit("seconds").above(0)
        .field(SF_MEMBER(levels)).unit("units").range(1, 20).entries(3)
        .field(SF_MEMBER(savePath)).unit("save file").unique();
  }
  int price = 0;                  // cash; 0 or more
  float pickTime = 1;             // seconds; > 0
  std::vector<int> levels{1, 2, 3};  // units at each level; three levels at least
  std::string savePath;
  InventoryObject* inventory = nullptr;
  std::vector<Handle<SceneObject>> markers;
};

class Button : public Component {
  SF_COMPONENT(Button)
 public:
  static void describe(TypeBuilder<Self>& t) { t.fields(SF_MEMBERS(onClick)); }
  std::vector<std::function<void()>> onClick;
  // Calls the handlers in list order and skips empty ones, since calling an empty std::function
  // throws.
  void click() {
    for (auto& f : onClick)
      if (f) f();
  }
};

// An event's handlers and value handlers, as widgets hold them.
class Dial : public Component {
  SF_COMPONENT(Dial)
 public:
  // Turned is an op as well, so a dial's onValue can call the dial itself and pass the value on.
  static void describe(TypeBuilder<Self>& t) { t.fields(SF_MEMBERS(onTurn, onValue)).ops(SF_MEMBERS(Turned)); }
  Event<> onTurn;
  std::vector<std::function<void(float)>> onValue;
  float turned = 0;
  void Turned(float v) { turned = v; }
};

// Enumerations and records come in with the fields that hold them.
inline void registerTestTypes(Registry& reg) {
  reg.add<ItemAsset>();
  reg.add<InventoryObject>();
  reg.add<Shelf>();
  reg.add<Customer>();
  reg.add<CashCounter>();
  reg.add<RoomManager>();
  reg.add<Holder>();
  reg.add<Button>();
  reg.add<Dial>();
  reg.add<Pad>();
  reg.add<KindTable>();
}

// A registry of these types alone, made once.
inline const Registry& testRegistry() {
  // Made on first use and never deleted, so the reference stays valid until the process ends, even
  // while other statics are being destroyed.
  static Registry* r = [] {
    auto* x = new Registry();
    registerTestTypes(*x);
    return x;
  }();
  return *r;
}

}  // namespace sf::test
