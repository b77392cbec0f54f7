// The record classes through their files: every class, nulls, sharing.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/save/nrbf.h"
#include "state/records/records.h"
#include "tests/save/test_util.h"

namespace sf {
namespace {

// Compares encodings rather than values, so one helper serves each record class. A reference that
// stopped being shared would show too, because its object would then be written twice. The ASSERT
// leaves only this helper, so the caller goes on to its next class.
template <class T>
void roundTrip(const T& value) {
  const auto bytes = records::encode(value);
  auto back = records::decode<T>(bytes, "file");
  ASSERT_TRUE(back) << back.error().message();
  EXPECT_EQ(records::encode(*back), bytes);
}

TEST(SaveRecords, EveryClassRoundTrips) {
  auto info = std::make_shared<Info>(Info{true, 2, std::vector<std::int32_t>{100, INT32_MIN, INT32_MAX}, 4,
                                          std::nullopt});
  roundTrip(RoomManagerSaving{std::vector<bool>{true, false, true}, std::nullopt});
  // The same Info stands first and last, so one array covers a shared reference, a null one and a
  // default object.
  roundTrip(SavingInfo{std::vector<Ref<Info>>{info, nullptr, std::make_shared<Info>(), info}});
  roundTrip(Savingtutdata{INT32_MIN, true});
  roundTrip(RoomSlotSaving{std::nullopt});
  roundTrip(SavedStacks{StackTpye::none, std::nullopt, true});
  roundTrip(SubSavedStacks{true});
  roundTrip(Info{});
  roundTrip(InventorySlot{});
  roundTrip(Item{std::nullopt, -7, std::nullopt});
  roundTrip(ItemBuff{Attributes::Strength, -1, INT32_MIN, INT32_MAX});
  roundTrip(Inventory{});
}

TEST(SaveRecords, ValuesComeBack) {
  SavingInfo s;
  auto info = std::make_shared<Info>(Info{true, 3, std::vector<std::int32_t>{10, 20}, 1, std::vector<std::int32_t>{}});
  s.info = std::vector<Ref<Info>>{info, nullptr, info};
  auto back = records::decode<SavingInfo>(records::encode(s), "info.sav");
  ASSERT_TRUE(back) << back.error().message();
  const auto& v = *back->info;
  ASSERT_EQ(v.size(), 3u);
  // Compares pointers: both entries must be one object again, not two equal copies.
  EXPECT_EQ(v[0], v[2]);
  EXPECT_EQ(v[1], nullptr);
  EXPECT_TRUE(v[0]->isAvailaible);
  EXPECT_EQ(v[0]->currentSpeedLevel, 3);
  EXPECT_EQ(*v[0]->priceSpeed, (std::vector<std::int32_t>{10, 20}));
  EXPECT_EQ(v[0]->currentCapacityLevel, 1);
  // An empty array and an absent one stay distinct: this one comes back with no elements, while
  // the nullopt member below comes back without a value.
  EXPECT_TRUE(v[0]->CurrentCapacityPrice->empty());

  RoomManagerSaving r{std::vector<bool>{false, true}, std::nullopt};
  auto rb = records::decode<RoomManagerSaving>(records::encode(r), "gm.sav");
  ASSERT_TRUE(rb);
  EXPECT_EQ(*rb->isAvailable, (std::vector<bool>{false, true}));
  EXPECT_FALSE(rb->isVendingAvaiLaible.has_value());
}

// A default Inventory is not an empty list. The values -1, null and 0 are the ones kWalletHex
// holds in its second slot.
TEST(SaveRecords, NewInventoryHasOneEmptySlot) {
  Inventory inv;
  ASSERT_EQ(inv.Items->size(), 1u);
  EXPECT_EQ((*inv.Items)[0]->ID, -1);
  EXPECT_EQ((*inv.Items)[0]->item, nullptr);
  EXPECT_EQ((*inv.Items)[0]->amount, 0);
}

TEST(SaveRecords, EqualNamesAreWrittenOnce) {
  Inventory inv;
  auto a = std::make_shared<Item>(Item{"Café ☕", 1, std::vector<Ref<ItemBuff>>{}});
  auto b = std::make_shared<Item>(Item{"Café ☕", 1, std::vector<Ref<ItemBuff>>{}});
  inv.Items = std::vector<Ref<InventorySlot>>{std::make_shared<InventorySlot>(InventorySlot{1, a, 1}),
                                              std::make_shared<InventorySlot>(InventorySlot{1, b, 1})};
  const auto bytes = records::encode(inv);
  const std::string text(bytes.begin(), bytes.end());
  // First and last occurrence coincide only if the text stands once. Both would be npos if it were
  // absent, but the name read back below rules that out.
  EXPECT_EQ(text.find("Café ☕"), text.rfind("Café ☕"));
  auto back = records::decode<Inventory>(bytes, "f");
  ASSERT_TRUE(back);
  // Strings are shared by value but items by identity: a and b have equal contents and must still
  // come back as two objects.
  EXPECT_NE((*back->Items)[0]->item, (*back->Items)[1]->item);
  EXPECT_EQ(*(*back->Items)[1]->item->Name, "Café ☕");
}

TEST(SaveRecords, BrokenUtf8NamesAreRepairedNotRefused) {
  // The literal is split because b is a hex digit and would join the \xff escape. encode replaces
  // the bad byte with U+FFFD, the three bytes EF BF BD; left as it was, decode would refuse the
  // file as not valid UTF-8.
  Item item{std::string("a\xff" "b"), 0, std::vector<Ref<ItemBuff>>{}};
  auto back = records::decode<Item>(records::encode(item), "f");
  ASSERT_TRUE(back) << back.error().message();
  EXPECT_EQ(*back->Name, "a\xEF\xBF\xBD" "b");
}

TEST(SaveRecords, FilesSaveAndLoad) {
  // The process id keeps test runs going on at the same time out of each other's folder.
  const auto dir = std::filesystem::temp_directory_path() / ("sf_records_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "tut.sav").string();
  auto missing = records::loadFile<Savingtutdata>(path);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, Error::Kind::NotFound);
  ASSERT_TRUE(records::saveFile(path, Savingtutdata{5, false}));
  auto loaded = records::loadFile<Savingtutdata>(path);
  ASSERT_TRUE(loaded) << loaded.error().message();
  EXPECT_EQ(loaded->tuttaskno, 5);
  auto wrong = records::loadFile<Inventory>(path);
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error().file, path);
  std::filesystem::remove_all(dir);
}

TEST(SaveRecords, LibraryNameIsKept) {
  const std::string lib = "Game, Version=1.2.3.4, Culture=neutral, PublicKeyToken=null";
  // Decodes to a graph and not to a record, because the library name is read from the graph.
  auto g = save::decode(records::encode(Savingtutdata{}, lib), records::schema(), "f");
  ASSERT_TRUE(g);
  EXPECT_EQ(g->library, lib);
}

struct Swapped {
  // Names second before first, the reverse of the declarations below, which is the mismatch the
  // test needs.
  SF_RECORD(Swapped, second, first)
  std::int32_t first = 0;
  std::int32_t second = 0;
};

// Members are written in the order the description gives, so it must be the declaration order.
TEST(SaveRecords, AMemberListedOutOfOrderStopsTheSchema) {
  using Files = records::RecordFiles<records::Types<Swapped>>;
  try {
    Files::encode(Swapped{1, 2}, "t");
    FAIL() << "encoded";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "record Swapped: member 'first' is described after 'second' but declared before it");
  }
}

}  // namespace
}  // namespace sf
