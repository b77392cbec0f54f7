// Writer output against the reference writer's bytes, and round trips.
#include <gtest/gtest.h>

#include "platform/save/nrbf.h"
#include "state/records/records.h"
#include "tests/save/test_util.h"

namespace sf {
namespace {

using test::fromHex;
using test::kTestLibrary;

Inventory twoSlotWallet() {
  Inventory inv;
  auto cash = std::make_shared<Item>(Item{"Cash", 0, std::vector<Ref<ItemBuff>>{}});
  inv.Items = std::vector<Ref<InventorySlot>>{std::make_shared<InventorySlot>(InventorySlot{0, cash, 2500}),
                                              std::make_shared<InventorySlot>()};
  return inv;
}

TEST(SaveWriter, WalletMatchesReferenceBytes) {
  EXPECT_EQ(records::encode(twoSlotWallet(), kTestLibrary), fromHex(test::kWalletHex));
}

// The same room graph the reference writer wrote into corpus/room.sav: enum
// values take negative ids from the shared counter.
TEST(SaveWriter, RoomWithEnumsMatchesReferenceBytes) {
  RoomSlotSaving room;
  auto open = std::make_shared<SubSavedStacks>(SubSavedStacks{true});
  room.rooms = std::vector<Ref<SavedStacks>>{
      std::make_shared<SavedStacks>(SavedStacks{StackTpye::pizza, std::vector<Ref<SubSavedStacks>>{open}, true}),
      std::make_shared<SavedStacks>(SavedStacks{StackTpye::cloths, std::vector<Ref<SubSavedStacks>>{}, false})};
  EXPECT_EQ(records::encode(room, kTestLibrary), test::readAll(test::corpus("room.sav")));
}

// Reading a reference file and writing its graph back gives the same bytes:
// shared items, distinct equal strings, null runs and skipped ids all survive.
TEST(SaveWriter, ReferenceFilesRoundTripByteForByte) {
  for (const char* name : {"wallet.sav", "shared.sav", "room.sav"}) {
    SCOPED_TRACE(name);
    const auto bytes = test::readAll(test::corpus(name));
    ASSERT_FALSE(bytes.empty());
    auto g = save::decode(bytes, records::schema(), name);
    ASSERT_TRUE(g) << g.error().message();
    auto again = save::encode(*g);
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, bytes);
  }
}

TEST(SaveReader, SharedItemsStaySharedAndValuesAreRead) {
  auto inv = records::decode<Inventory>(test::readAll(test::corpus("shared.sav")), "shared.sav");
  ASSERT_TRUE(inv) << inv.error().message();
  const auto& slots = *inv->Items;
  ASSERT_EQ(slots.size(), 6u);
  EXPECT_EQ(slots[0]->item, slots[2]->item);
  EXPECT_EQ(slots[0]->item, slots[5]->item);
  EXPECT_NE(slots[0]->item, slots[1]->item);
  EXPECT_EQ(slots[3], nullptr);
  EXPECT_EQ(slots[4], nullptr);
  EXPECT_EQ(*slots[1]->item->Name, "Cash");
  EXPECT_FALSE(slots[1]->item->buffs.has_value());
  const auto& buffs = *slots[0]->item->buffs;
  ASSERT_EQ(buffs.size(), 3u);
  EXPECT_EQ(buffs[0]->attribute, Attributes::Stamina);
  EXPECT_EQ(buffs[0]->value, 3);
  EXPECT_EQ(buffs[0]->max, 4);
  EXPECT_EQ(buffs[1], nullptr);
  EXPECT_EQ(buffs[2]->attribute, Attributes::Agility);
}

// Null runs of every size class, at the start, middle and end of an array.
TEST(SaveWriter, NullRunsRoundTrip) {
  for (int run : {1, 2, 255, 256, 257, 1000}) {
    SCOPED_TRACE(run);
    Inventory inv;
    std::vector<Ref<InventorySlot>> slots(static_cast<std::size_t>(run), nullptr);
    slots.push_back(std::make_shared<InventorySlot>());
    slots.insert(slots.end(), static_cast<std::size_t>(run), nullptr);
    inv.Items = slots;
    const auto bytes = records::encode(inv);
    // 1 -> ObjectNull, 2..255 -> ObjectNullMultiple256, more -> ObjectNullMultiple.
    const std::string marker = run == 1 ? "0a" : run < 256 ? "0d" : "0e";
    EXPECT_NE(test::find(bytes, "0d496e76656e746f7279536c6f74 02000000" + marker), std::string::npos);
    auto back = records::decode<Inventory>(bytes, "runs");
    ASSERT_TRUE(back) << back.error().message();
    ASSERT_EQ(back->Items->size(), slots.size());
    EXPECT_NE((*back->Items)[static_cast<std::size_t>(run)], nullptr);
    EXPECT_EQ(records::encode(*back), bytes);
  }
}

TEST(SaveReader, ReferencesResolveInAnyOrder) {
  // Move the empty slot's record ahead of the first slot's: ids still resolve.
  auto bytes = fromHex(test::kWalletHex);
  const auto first = test::find(bytes, "0504000000");   // slot 4, full metadata
  const auto second = test::find(bytes, "0105000000");  // slot 5, by metadata id
  const auto itemAt = test::find(bytes, "0506000000");
  ASSERT_LT(first, second);
  // Slot 5 refers to slot 4's metadata, so put a later object (the item) first instead.
  std::vector<std::uint8_t> moved(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(first));
  moved.insert(moved.end(), bytes.begin() + static_cast<std::ptrdiff_t>(itemAt), bytes.end() - 1);
  moved.insert(moved.end(), bytes.begin() + static_cast<std::ptrdiff_t>(first),
               bytes.begin() + static_cast<std::ptrdiff_t>(itemAt));
  moved.push_back(0x0b);
  ASSERT_EQ(moved.size(), bytes.size());
  auto inv = records::decode<Inventory>(moved, "moved");
  ASSERT_TRUE(inv) << inv.error().message();
  EXPECT_EQ((*inv->Items)[0]->amount, 2500);
  EXPECT_EQ(*(*inv->Items)[0]->item->Name, "Cash");
  // Written back, it takes the reference writer's order again.
  EXPECT_EQ(records::encode(*inv, kTestLibrary), bytes);
}

}  // namespace
}  // namespace sf
