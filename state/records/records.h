#pragma once
// The game's saved record classes, as plain structs, and their file encoding.
// Class and member names are the ones the save files carry; each struct names its members
// in SF_RECORD, in declaration order, and the codec, the registry and the save tool take
// the classes from there.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/describe.h"
#include "platform/save/file_io.h"
#include "platform/save/graph.h"
#include "platform/engine/result.h"
#include "state/records/record_files.h"

namespace sf {

// Kind of goods. There is no value 2.
enum class StackTpye : std::int32_t {
  toys = 0,
  cloths = 1,
  pizza = 3,
  basketBall = 4,
  RugyBall = 5,
  menCloth = 6,
  femaleCloth = 7,
  mobile = 8,
  laptop = 9,
  none = 10,
};
SF_ENUM(StackTpye, toys, cloths, pizza, basketBall, RugyBall, menCloth, femaleCloth, mobile, laptop, none)

enum class Attributes : std::int32_t { Agility = 0, Intellect = 1, Stamina = 2, Strength = 3 };
SF_ENUM(Attributes, Agility, Intellect, Stamina, Strength)

// A record reference: may be null, and two owners may share one record.
template <class T>
using Ref = std::shared_ptr<T>;
// An array member; nullopt is a null array in the file.
template <class T>
using Array = std::optional<std::vector<T>>;

struct SubSavedStacks {
  SF_RECORD(SubSavedStacks, isAvailable)
  bool isAvailable = false;
};

struct SavedStacks {
  SF_RECORD(SavedStacks, theseStackContains, stacks, isCounterAvailaible)
  StackTpye theseStackContains = StackTpye::toys;
  Array<Ref<SubSavedStacks>> stacks = std::vector<Ref<SubSavedStacks>>{};
  bool isCounterAvailaible = false;
};

struct RoomSlotSaving {
  SF_RECORD(RoomSlotSaving, rooms)
  Array<Ref<SavedStacks>> rooms = std::vector<Ref<SavedStacks>>{};
};

struct RoomManagerSaving {
  SF_RECORD(RoomManagerSaving, isAvailable, isVendingAvaiLaible)
  Array<bool> isAvailable = std::vector<bool>{};
  Array<bool> isVendingAvaiLaible = std::vector<bool>{};
};

struct Info {
  SF_RECORD(Info, isAvailaible, currentSpeedLevel, priceSpeed, currentCapacityLevel, CurrentCapacityPrice)
  template <class B>
  static void limits(B& t) {
    t.field(SF_MEMBER(currentSpeedLevel)).unit("level").range(0, 4)
        .field(SF_MEMBER(priceSpeed)).unit("cash").min(0)
        .field(SF_MEMBER(currentCapacityLevel)).unit("level").range(0, 4)
        .field(SF_MEMBER(CurrentCapacityPrice)).unit("cash").min(0);
  }
  bool isAvailaible = false;
  std::int32_t currentSpeedLevel = 0;  // index into priceSpeed
  Array<std::int32_t> priceSpeed = std::vector<std::int32_t>{};  // cash for the next speed level, by level
  std::int32_t currentCapacityLevel = 0;  // index into CurrentCapacityPrice
  Array<std::int32_t> CurrentCapacityPrice = std::vector<std::int32_t>{};  // cash for the next capacity level, by level
};

struct SavingInfo {
  SF_RECORD(SavingInfo, info)
  Array<Ref<Info>> info = std::vector<Ref<Info>>{};
};

struct Savingtutdata {
  SF_RECORD(Savingtutdata, tuttaskno, isCompleted)
  std::int32_t tuttaskno = 0;  // index of the current task
  bool isCompleted = false;
};

struct ItemBuff {
  SF_RECORD(ItemBuff, attribute, value, min, max)
  Attributes attribute = Attributes::Agility;
  std::int32_t value = 0;  // drawn from [min, max)
  std::int32_t min = 0;
  std::int32_t max = 0;
};

struct Item {
  SF_RECORD(Item, Name, Id, buffs)
  std::optional<std::string> Name = std::string{};  // nullopt: a null string
  std::int32_t Id = 0;  // the definition's index in the item database
  Array<Ref<ItemBuff>> buffs = std::vector<Ref<ItemBuff>>{};
};

struct InventorySlot {
  SF_RECORD(InventorySlot, ID, item, amount)
  std::int32_t ID = -1;  // negative: empty
  Ref<Item> item;
  std::int32_t amount = 0;  // units of the item (cash, in the wallet)
};

// A new inventory holds one empty slot.
struct Inventory {
  SF_RECORD(Inventory, Items)
  Array<Ref<InventorySlot>> Items = std::vector<Ref<InventorySlot>>{std::make_shared<InventorySlot>()};
};

namespace records {

// The name of the code module the files say defines these classes: a designer
// setting, kept by every file.
inline constexpr std::string_view kDefaultLibrary =
    "Shopfloor, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null";

// The records the game writes to files of their own; every record they hold is saved with
// them, and any of these classes may be the root of a file.
using Files = RecordFiles<Types<RoomManagerSaving, RoomSlotSaving, SavingInfo, Savingtutdata, Inventory>>;

// Every record class and enumeration above, for the codec.
inline const save::Schema& schema() { return Files::schema(); }

// The class name a root of type T carries.
template <class T>
std::string_view className() {
  return T::kTypeName;
}

// Record <-> generic graph. Shared records stay shared; equal strings are
// written once and referred to after that.
template <class T>
save::Graph toGraph(const T& root, std::string_view library = kDefaultLibrary) {
  return Files::toGraph(root, library);
}
template <class T>
Result<T> fromGraph(const save::Graph& graph) {
  return Files::fromGraph<T>(graph);
}

template <class T>
std::vector<std::uint8_t> encode(const T& root, std::string_view library = kDefaultLibrary) {
  return Files::encode(root, library);
}
// Reads a file's bytes; the root must be a T. `fileName` goes into errors.
template <class T>
Result<T> decode(std::span<const std::uint8_t> bytes, std::string_view fileName) {
  return Files::decode<T>(bytes, fileName);
}

// Replaces the file atomically with the encoded record; `options.durable` also
// makes the save survive a power cut, at a cost.
template <class T>
Status saveFile(const std::string& path, const T& root, std::string_view library = kDefaultLibrary,
                      const save::AtomicWriteOptions& options = {}) {
  return Files::saveFile(path, root, library, options);
}
// As saveFile, through the save thread: returns once the record is encoded and handed over
// (save::writeFileSoon); a failure of the write comes from save::takeWriteFailures.
template <class T>
Status saveFileSoon(const std::string& path, const T& root, std::string_view library = kDefaultLibrary) {
  return Files::saveFileSoon(path, root, library);
}
// Reads and decodes the file; a missing file is an error of kind NotFound.
template <class T>
Result<T> loadFile(const std::string& path) {
  return Files::loadFile<T>(path);
}

}  // namespace records
}  // namespace sf
