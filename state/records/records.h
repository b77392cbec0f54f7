#pragma once
// The game's saved record classes, as plain structs, and their file encoding.
// Class and member names are the ones the save files carry.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/save/file_io.h"
#include "platform/save/graph.h"
#include "platform/save/result.h"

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

enum class Attributes : std::int32_t { Agility = 0, Intellect = 1, Stamina = 2, Strength = 3 };

// A record reference: may be null, and two owners may share one record.
template <class T>
using Ref = std::shared_ptr<T>;
// An array member; nullopt is a null array in the file.
template <class T>
using Array = std::optional<std::vector<T>>;

struct SubSavedStacks {
  bool isAvailable = false;
};

struct SavedStacks {
  StackTpye theseStackContains = StackTpye::toys;
  Array<Ref<SubSavedStacks>> stacks = std::vector<Ref<SubSavedStacks>>{};
  bool isCounterAvailaible = false;
};

struct RoomSlotSaving {
  Array<Ref<SavedStacks>> rooms = std::vector<Ref<SavedStacks>>{};
};

struct RoomManagerSaving {
  Array<bool> isAvailable = std::vector<bool>{};
  Array<bool> isVendingAvaiLaible = std::vector<bool>{};
};

struct Info {
  bool isAvailaible = false;
  std::int32_t currentSpeedLevel = 0;
  Array<std::int32_t> priceSpeed = std::vector<std::int32_t>{};
  std::int32_t currentCapacityLevel = 0;
  Array<std::int32_t> CurrentCapacityPrice = std::vector<std::int32_t>{};
};

struct SavingInfo {
  Array<Ref<Info>> info = std::vector<Ref<Info>>{};
};

struct Savingtutdata {
  std::int32_t tuttaskno = 0;
  bool isCompleted = false;
};

struct ItemBuff {
  Attributes attribute = Attributes::Agility;
  std::int32_t value = 0;
  std::int32_t min = 0;
  std::int32_t max = 0;
};

struct Item {
  std::optional<std::string> Name = std::string{};  // nullopt: a null string
  std::int32_t Id = 0;
  Array<Ref<ItemBuff>> buffs = std::vector<Ref<ItemBuff>>{};
};

struct InventorySlot {
  std::int32_t ID = -1;  // negative: empty
  Ref<Item> item;
  std::int32_t amount = 0;
};

// A new inventory holds one empty slot.
struct Inventory {
  Array<Ref<InventorySlot>> Items = std::vector<Ref<InventorySlot>>{std::make_shared<InventorySlot>()};
};

namespace records {

// The name of the code module the files say defines these classes: a designer
// setting, kept by every file.
inline constexpr std::string_view kDefaultLibrary =
    "Shopfloor, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null";

// Every record class and enumeration above, for the codec.
const save::Schema& schema();

// The class name a root of type T carries.
template <class T>
std::string_view className();

// Record <-> generic graph. Shared records stay shared; equal strings are
// written once and referred to after that.
template <class T>
save::Graph toGraph(const T& root, std::string_view library = kDefaultLibrary);
template <class T>
save::Result<T> fromGraph(const save::Graph& graph);

template <class T>
std::vector<std::uint8_t> encode(const T& root, std::string_view library = kDefaultLibrary);
// Reads a file's bytes; the root must be a T. `fileName` goes into errors.
template <class T>
save::Result<T> decode(std::span<const std::uint8_t> bytes, std::string_view fileName);

// Replaces the file atomically with the encoded record; `options.durable` also
// makes the save survive a power cut, at a cost.
template <class T>
save::Status saveFile(const std::string& path, const T& root, std::string_view library = kDefaultLibrary,
                      const save::AtomicWriteOptions& options = {});
// Reads and decodes the file; a missing file is an error of kind NotFound.
template <class T>
save::Result<T> loadFile(const std::string& path);

}  // namespace records
}  // namespace sf
