/*
 * Exercises the slot container, its save file and the item database against an engine that works
 * in a fresh temporary folder. The helpers build items and containers of a fixed slot count, so
 * each test can name slots by index. Persistence is checked by saving one container and loading a
 * second that was given the same save path, which means the values can only have come through the
 * file. Log capture shows which outcomes are reported and how often.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <set>

#include "tests/support/fixture.h"
#include "platform/engine/log.h"
#include "platform/save/file_io.h"
#include "state/inventory.h"
#include "state/saving.h"

using namespace sf;

namespace {

// Id 0 is a real item here, since an empty slot is recognised by a negative ID.
Item cash() {
  Item i;
  i.Name = "Cash";
  i.Id = 0;
  return i;
}

Item named(const char* n, int id) {
  Item i;
  i.Name = n;
  i.Id = id;
  return i;
}

// The name stays "Sword" whatever the id, so a test can give it the id of an unbuffed item and see
// whether the buff alone prevents stacking.
Item buffed(int id) {
  Item i = named("Sword", id);
  ItemBuff b;
  b.attribute = Attributes::Strength;
  b.min = 1;
  b.max = 4;
  b.value = 2;
  i.buffs->push_back(std::make_shared<ItemBuff>(b));
  return i;
}

// A container of `n` empty slots.
InventoryObject container(int n, const char* path = "/c.save") {
  InventoryObject c;
  c.savePath = path;
  // Drops whatever slots a new container starts with, so that exactly `n` remain.
  c.Container.Items->clear();
  for (int i = 0; i < n; ++i) c.Container.Items->push_back(std::make_shared<InventorySlot>());
  return c;
}

struct InventoryTest : ::testing::Test {
  // Must be declared before `engine`: the engine is built from its path, and members are destroyed
  // in reverse, so the engine goes before the folder is removed.
  test::TempFolder dir;
  std::unique_ptr<Engine> engine = test::makeEngine(dir.path);
};

TEST_F(InventoryTest, WalletArithmeticAndItsFile) {
  InventoryObject w = container(1, "/wallet.save");
  w.AddItem(cash(), 100);
  w.AddItem(cash(), 50);
  EXPECT_EQ(w.firstAmount(), 150);
  w.RemoveCash(cash(), 30);
  EXPECT_EQ(w.firstAmount(), 120);
  w.Save();
  InventoryObject again = container(1, "/wallet.save");
  again.Load();
  EXPECT_EQ(again.firstAmount(), 120);
  EXPECT_EQ(again.slots()[0]->ID, 0);
  EXPECT_EQ(*again.slots()[0]->item->Name, "Cash");
}

TEST_F(InventoryTest, StackingRules) {
  InventoryObject c = container(3);
  c.AddItem(named("Toy", 2), 1);
  c.AddItem(named("Toy", 2), 4);
  EXPECT_EQ(c.slots()[0]->amount, 5);  // same id gathers in one slot
  c.AddItem(buffed(2), 1);             // buffs never stack, even on a matching id
  EXPECT_EQ(c.slots()[1]->ID, 2);
  EXPECT_EQ(c.slots()[1]->amount, 1);
  c.AddItem(named("Pizza", 3), 7);
  EXPECT_EQ(c.slots()[2]->amount, 7);
  c.AddItem(named("Phone", 8), 9);  // full: silently dropped
  for (auto& s : c.slots()) EXPECT_NE(s->ID, 8);
  // With every slot taken there is nothing to hand back, so the result is null.
  EXPECT_EQ(c.SetEmptySlot(named("Phone", 8), 1), nullptr);
  // Taking matches on the record's id, in every slot, with no floor.
  c.RemoveCash(named("Toy", 2), 3);
  // Both slots hold id 2, so the 3 comes off each: 5 - 3 = 2 and 1 - 3 = -2.
  EXPECT_EQ(c.slots()[0]->amount, 2);
  EXPECT_EQ(c.slots()[1]->amount, -2);
  c.RemoveItem(named("Pizza", 3));
  EXPECT_EQ(c.slots()[2]->amount, 6);
}

TEST_F(InventoryTest, RemoveItemAtZeroGoesNegativeAndKeepsTheSlot) {
  InventoryObject c = container(1);
  // Adding zero units still claims the slot, and its ID survives the count going below zero.
  c.AddItem(named("Toy", 1), 0);
  c.RemoveItem(named("Toy", 1));
  EXPECT_EQ(c.slots()[0]->amount, -1);
  EXPECT_EQ(c.slots()[0]->ID, 1);
}

TEST_F(InventoryTest, ClearLeavesOneEmptySlotAndLoadThenFindsNoFile) {
  InventoryObject c = container(4);
  c.AddItem(named("Toy", 1), 3);
  c.Save();
  ASSERT_TRUE(save::fileExists(dir.file("/c.save")));
  LogCapture cap;
  c.Clear();
  EXPECT_TRUE(cap.contains("File Deleted"));
  EXPECT_FALSE(save::fileExists(dir.file("/c.save")));
  // Clearing also shrinks the container, here from four slots to one.
  ASSERT_EQ(c.slots().size(), 1u);
  EXPECT_LT(c.slots()[0]->ID, 0);
  c.Load();
  EXPECT_LT(c.slots()[0]->ID, 0);
  c.AddItem(named("Toy", 1), 2);
  EXPECT_EQ(c.slots()[0]->amount, 2);
  c.Save();
  // Forgets the line logged by the first clear, so the count below covers just the next two calls.
  cap.clear();
  c.Clear();
  c.Clear();
  EXPECT_EQ(cap.count("File Deleted"), 1);  // only when a file was there
}

TEST_F(InventoryTest, LoadCopiesOnlyAsManySlotsAsTheContainerHasAndShortFilesKeepTheRest) {
  InventoryObject three = container(3);
  three.AddItem(named("A", 1), 1);
  three.AddItem(named("B", 2), 2);
  three.AddItem(named("C", 3), 3);
  three.Save();
  InventoryObject one = container(1);
  one.Load();
  ASSERT_EQ(one.slots().size(), 1u);
  EXPECT_EQ(one.slots()[0]->amount, 1);

  InventoryObject small = container(1, "/small.save");
  small.AddItem(named("A", 1), 9);
  small.Save();
  InventoryObject big = container(2, "/small.save");
  // Set directly, not through AddItem, to stand for defaults in a slot that the one-slot file
  // doesn't cover.
  big.slots()[1]->ID = 5;
  big.slots()[1]->amount = 4;
  big.Load();  // a file from before the container grew: what it has, then the defaults
  EXPECT_EQ(big.slots()[0]->amount, 9);
  EXPECT_EQ(big.slots()[1]->ID, 5);
  EXPECT_EQ(big.slots()[1]->amount, 4);
}

TEST_F(InventoryTest, ADamagedOrForeignFileIsSetAsideAndDefaultsStay) {
  for (const char* bytes : {"not a save file", ""}) {
    {
      std::FILE* f = std::fopen(dir.file("/c.save").c_str(), "wb");
      std::fputs(bytes, f);
      std::fclose(f);
    }
    InventoryObject c = container(1);
    c.AddItem(named("Toy", 1), 6);
    LogCapture cap;
    c.Load();
    EXPECT_EQ(c.firstAmount(), 6);
    ASSERT_EQ(cap.errors().size(), 1u);
    EXPECT_NE(cap.errors()[0].find("c.save"), std::string::npos);
    EXPECT_FALSE(save::fileExists(dir.file("/c.save")));
    // Empties the folder so the second pass doesn't meet what the first one set aside.
    sf::test::removeFolder(dir.path);
    std::filesystem::create_directories(dir.path);
  }
  // A file of another record class is not an inventory.
  saving::save("/c.save", Savingtutdata{3, true});
  InventoryObject c = container(1);
  LogCapture cap;
  c.Load();
  EXPECT_EQ(cap.errors().size(), 1u);
  EXPECT_TRUE(save::fileExists(dir.file("/c.save.damaged")));
}

TEST_F(InventoryTest, DatabaseAssignsIdsByPositionAndBuffsDrawInRange) {
  DefaultObject a, b, c;
  a.name = "A";
  b.name = "B";
  c.name = "C";
  ItemDatabaseObject db;
  db.Items = {&a, &b, &c};
  // Ids come from this call, so it has to run before CreateItem for the made item to carry Id 1.
  db.onLoaded();
  EXPECT_EQ(a.Id, 0);
  EXPECT_EQ(c.Id, 2);
  EXPECT_EQ(db.GetItem.at(1), &b);
  Random r(3);
  // Equal bounds give the bound itself; otherwise the maximum is excluded, so 1 to 4 draws 1, 2 or
  // 3.
  EXPECT_EQ(MakeBuff(Attributes::Agility, 5, 5, r).value, 5);
  std::set<int> seen;
  for (int i = 0; i < 200; ++i) seen.insert(MakeBuff(Attributes::Agility, 1, 4, r).value);
  EXPECT_EQ(seen, (std::set<int>{1, 2, 3}));
  b.buffs.push_back(ItemBuff{Attributes::Stamina, 0, 10, 20});
  const Item made = b.CreateItem(r);
  EXPECT_EQ(*made.Name, "B");
  EXPECT_EQ(made.Id, 1);
  ASSERT_EQ(made.buffs->size(), 1u);
  // The buff was listed with value 0, so landing in 10 to 19 shows that CreateItem drew a new one.
  EXPECT_GE((*made.buffs)[0]->value, 10);
  EXPECT_LT((*made.buffs)[0]->value, 20);
  EXPECT_EQ(FoodObject().type, ItemType::Food);
}

// The saved ints hold 32 bits: an amount stops at their limits instead of wrapping round into a
// debt (2,147,483,000 + 1,000 would read -2,147,483,296), and the file keeps that.
TEST_F(InventoryTest, AmountsStopAtTheLimitsOfTheSavedInts) {
  InventoryObject c = container(1);
  c.AddItem(named("Cash", 1), 2'147'483'000);
  c.AddItem(named("Cash", 1), 1'000);
  EXPECT_EQ(c.firstAmount(), INT32_MAX);
  ASSERT_TRUE(c.Save());
  // Waits for the save thread, so the file is written before the second container reads it.
  save::finishWrites();
  InventoryObject again = container(1);
  again.Load();
  EXPECT_EQ(again.firstAmount(), INT32_MAX);
  c.RemoveCash(named("Cash", 1), 1);
  EXPECT_EQ(c.firstAmount(), INT32_MAX - 1);
  // From 2,147,483,646 the first removal leaves -1 and the second lands exactly on -2,147,483,648.
  c.RemoveCash(named("Cash", 1), INT32_MAX);
  c.RemoveCash(named("Cash", 1), INT32_MAX);
  EXPECT_EQ(c.firstAmount(), INT32_MIN);
}

TEST_F(InventoryTest, AFolderStandingAtTheSavePathIsLeftWhereItIs) {
  // The nested folder shows that the contents stay too, unlike a damaged file, which is moved
  // away.
  std::filesystem::create_directories(dir.file("/c.save") + "/inside");
  InventoryObject c = container(1);
  LogCapture cap;
  c.Load();
  EXPECT_EQ(cap.errors().size(), 1u);
  EXPECT_TRUE(std::filesystem::is_directory(dir.file("/c.save") + "/inside"));
}

TEST_F(InventoryTest, MoveItemSwapsSlots) {
  InventoryObject c = container(2);
  c.AddItem(named("A", 1), 1);
  // Swapping with an empty slot amounts to a move: the source takes over the negative ID.
  InventoryObject::MoveItem(*c.slots()[0], *c.slots()[1]);
  EXPECT_LT(c.slots()[0]->ID, 0);
  EXPECT_EQ(c.slots()[1]->ID, 1);
  EXPECT_EQ(c.slots()[1]->amount, 1);
}

}  // namespace
