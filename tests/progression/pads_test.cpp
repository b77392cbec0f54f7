#include <gtest/gtest.h>

#include <filesystem>

#include "platform/engine/log.h"
#include "state/records/records.h"
#include "tests/progression/play.h"

namespace sf::test {
namespace {

struct Steps {
  int step, frames;
  bool operator==(const Steps&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Steps& r) { return os << r.step << "x" << r.frames; }

// Cash flows in one step a frame, 10 at first, doubling every second while at least 500 is
// still needed, back to 10 below 500 or once the wallet is under 100; the step that would pass
// the price moves nothing; a wallet smaller than the step goes on in tens instead of stalling.
TEST(PadTransfer, StepsWalletAndTimeToComplete) {
  struct Case {
    const char* name;
    float fps;
    int price, wallet, stored;
    std::vector<Steps> runs;  // cash taken per frame, run-length
    int walletAfter;
    double minSeconds, maxSeconds;  // from stepping on to completion; < 0: not complete in 15 s
  } cases[] = {
      // 400 is still needed at the one-second mark, so the step stays 10; the bar trails its
      // target by about 200 and reaches the price about a third of a second after the cash.
      {"the example", 60, 1000, 5000, 0, {{10, 100}}, 4000, 1.9, 2.15},
      {"doubling twice", 64, 5000, 10000, 0, {{10, 65}, {20, 65}, {40, 65}, {10, 45}}, 5000, 3.9, 4.4},
      {"wallet runs low", 64, 5000, 1000, 0, {{10, 65}, {20, 13}, {10, 9}}, 0, -1, -1},
      {"wallet below a big step", 64, 100000, 10360, 0,
       {{10, 65}, {20, 65}, {40, 65}, {80, 65}, {160, 3}, {10, 13}}, 0, -1, -1},
      {"paid in full before", 64, 1000, 500, 1000, {}, 500, 0, 0.05},
      {"remainder not a multiple", 64, 1005, 5000, 0, {{10, 100}}, 4000, 1.6, 2.2},
      {"last step waived", 32, 2000, 3000, 300, {{10, 33}, {20, 33}, {40, 17}}, 1330, 2.7, 3.3},
  };
  TempFolder dir;
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = dir.path + "/case" + std::to_string(n++);
    std::filesystem::create_directories(folder);
    auto e = makeEngine(folder);
    Play p(*e, c.wallet);
    SceneObject* room = p.s.create("room");
    room->setActive(false);
    p.gm->roomManagers = {{room, false, nullptr, {}}};
    OnnerObjects* pad = p.pad("pad", OnnerType::room, c.price, c.stored, 10);
    p.start();
    e->frames(2, 1.f / c.fps);
    ASSERT_EQ(p.gm->playerCoins, c.wallet);

    p.stand(&pad->object());
    const double on = e->now();
    std::vector<Steps> runs;
    while (pad->object().activeSelf() && e->now() - on < 15) {
      const int before = p.gm->playerCoins;
      e->frame(1.f / c.fps);
      const int taken = before - p.gm->playerCoins;
      if (taken == 0) continue;
      if (!runs.empty() && runs.back().step == taken)
        ++runs.back().frames;
      else
        runs.push_back({taken, 1});
    }
    EXPECT_EQ(runs, c.runs);
    EXPECT_EQ(p.gm->playerCoins, c.walletAfter);
    const int paid = c.wallet - c.walletAfter;
    EXPECT_EQ(pad->cashInventory->firstAmount(), c.stored + paid);
    if (paid > 0) {
      EXPECT_EQ(records::loadFile<Inventory>(folder + "/pad.save").value().Items.value()[0]->amount, c.stored + paid);
      EXPECT_EQ(records::loadFile<Inventory>(folder + "/wallet.save").value().Items.value()[0]->amount, c.walletAfter);
    }
    const double took = e->now() - on;
    if (c.minSeconds < 0) {
      EXPECT_TRUE(pad->object().activeSelf());
      EXPECT_FALSE(room->activeSelf());
      EXPECT_TRUE(pad->collecting);
    } else {
      EXPECT_FALSE(pad->object().activeSelf());
      EXPECT_GE(took, c.minSeconds);
      EXPECT_LE(took, c.maxSeconds);
      EXPECT_TRUE(room->activeSelf());
    }
  }
}

// Restored from the pad's own container: the bar at what was paid, the label at what is left.
// The label follows the bar only while the player stands on the pad; the bar moves anyway.
TEST(Pad, RestoresFromItsContainerAndLabelsWhatIsLeft) {
  TempFolder dir;
  auto e = makeEngine(dir.path);
  Play p(*e, 5000);
  SceneObject* room = p.s.create("room");
  room->setActive(false);
  p.gm->roomManagers = {{room, false, nullptr, {}}};
  OnnerObjects* pad = p.pad("pad", OnnerType::room, 1000, 300, 10);
  OnnerObjects* counter = p.pad("counterPad", OnnerType::counter, 1000, 0, 20);
  counter->room = p.s.create("counterRoom")->add<RoomManager>();
  counter->room->savePath = "/counterRoom.save";
  p.start();
  EXPECT_EQ(pad->gm, p.gm);
  EXPECT_FLOAT_EQ(pad->priceSlider->maxValue, 1000.f);
  EXPECT_FLOAT_EQ(pad->priceSlider->value, 300.f);
  EXPECT_FLOAT_EQ(pad->paidTarget(), 300.f);
  EXPECT_EQ(pad->remaintext->text, "$700");
  EXPECT_TRUE(pad->roomShowText->activeSelf());
  EXPECT_FALSE(pad->cashCounterText->activeSelf());
  EXPECT_TRUE(counter->cashCounterText->activeSelf());
  EXPECT_FALSE(counter->roomShowText->activeSelf());

  p.stand(&pad->object());
  e->runFor(0.5);
  p.away();
  e->frames(2);
  const std::string left = pad->remaintext->text;
  EXPECT_NE(left, "$700");
  const float bar = pad->priceSlider->value;
  e->runFor(1);
  EXPECT_GT(pad->priceSlider->value, bar);  // still easing towards what was paid
  EXPECT_EQ(pad->remaintext->text, left);   // the label waits for the player
}

// Leaving stops the flow and the effect but keeps the step: back on, it goes on at that step.
TEST(Pad, LeavingKeepsTheStep) {
  TempFolder dir;
  auto e = makeEngine(dir.path);
  Play p(*e, 100000);
  OnnerObjects* pad = p.pad("pad", OnnerType::room, 50000, 0, 10);
  p.gm->roomManagers = {{p.s.create("room"), false, nullptr, {}}};
  p.start();
  p.stand(&pad->object());
  e->runFor(1.2, 1.f / 64);
  EXPECT_TRUE(p.cashFx->isPlaying());
  EXPECT_TRUE(p.sounds->collecting->isPlaying());
  EXPECT_EQ(p.sounds->collecting->playCount(), 1) << "started once while the cash flows";
  EXPECT_FLOAT_EQ(pad->deductionAmount, 20.f);
  p.away();
  e->frames(3, 1.f / 64);
  EXPECT_FALSE(pad->collecting);
  EXPECT_FALSE(p.cashFx->isPlaying());
  EXPECT_FALSE(p.sounds->collecting->isPlaying()) << "the loop stops with the player off the pad";
  const int wallet = p.gm->playerCoins;
  e->runFor(2, 1.f / 64);
  EXPECT_EQ(p.gm->playerCoins, wallet);
  EXPECT_FLOAT_EQ(pad->deductionAmount, 20.f);
  p.stand(&pad->object());
  int first = 0;
  for (int i = 0; i < 10 && first == 0; ++i) {
    const int before = p.gm->playerCoins;
    e->frame(1.f / 64);
    first = before - p.gm->playerCoins;
  }
  EXPECT_EQ(first, 20);
}

// A shelf pad opens its shelf in the room, buzzes, pulls the player to its point for two
// seconds, saves the room and switches off; the room shows the next shelf's pad.
TEST(Pad, ShelfPadOpensTheShelfAndSavesTheRoom) {
  TempFolder dir;
  auto e = makeEngine(dir.path);
  Play p(*e, 5000);
  SceneObject* roomObj = p.s.create("room");
  roomObj->setActive(false);
  RoomManager* room = roomObj->add<RoomManager>();
  room->savePath = "/room.save";
  room->turnByTurnOnnerStacks = true;
  InventoryStack* s0 = p.shelf("s0", 0, roomObj);
  InventoryStack* s1 = p.shelf("s1", 4, roomObj);
  InventoryStack* s2 = p.shelf("s2", 8, roomObj);
  addSection(*room, StackTpye::toys, {s0, s1, s2}, {true, false, false}, nullptr, true);
  OnnerObjects* pad1 = p.pad("pad1", OnnerType::stack, 200, 0, 10);
  OnnerObjects* pad2 = p.pad("pad2", OnnerType::stack, 300, 0, 20);
  pad1->room = room;
  pad1->StackNo = 1;
  pad2->room = room;
  pad2->StackNo = 2;
  room->rooms[0].stacks[1].onner = &pad1->object();
  room->rooms[0].stacks[2].onner = &pad2->object();
  p.gm->roomManagers = {{roomObj, true, nullptr, {}}};
  p.start();
  ASSERT_TRUE(pad1->object().activeSelf());
  ASSERT_FALSE(pad2->object().activeSelf());
  ASSERT_EQ(room->currentCustomersCapicity, 2);

  p.stand(&pad1->object());
  ASSERT_TRUE(pad1->object().activeSelf());
  double pulledAt = -1;
  while (e->now() < 10 && pulledAt < 0) {
    e->frame(1.f / 60);
    if (!pad1->object().activeSelf()) pulledAt = e->now();
  }
  ASSERT_GT(pulledAt, 0);
  EXPECT_EQ(p.gm->playerCoins, 4800);
  EXPECT_TRUE(s1->object().activeSelf());
  EXPECT_TRUE(room->rooms[0].stacks[1].isAvailable);
  EXPECT_EQ(room->currentCustomersCapicity, 4);
  EXPECT_TRUE(pad2->object().activeSelf());  // turn by turn: the next shelf's pad
  auto file = records::loadFile<RoomSlotSaving>(dir.file("/room.save"));
  ASSERT_TRUE(file);
  EXPECT_TRUE((*(*file->rooms)[0]->stacks)[1]->isAvailable);
  EXPECT_FALSE((*(*file->rooms)[0]->stacks)[2]->isAvailable);
  ASSERT_EQ(p.haptics->pulses.size(), 1u);
  EXPECT_FLOAT_EQ(p.haptics->pulses[0].intensity, 0.5f);
  EXPECT_FLOAT_EQ(p.haptics->pulses[0].sharpness, 0.7f);
  EXPECT_EQ(p.player->pointToGO, pad1->playerLerpPos.get());
  EXPECT_TRUE(p.player->canLerp);
  EXPECT_FALSE(p.cashFx->isPlaying());
  EXPECT_FALSE(pad1->collecting);
  EXPECT_EQ(p.sounds->count("stack"), 1);
  EXPECT_FALSE(p.sounds->collecting->isPlaying());
  e->runFor(1.5);
  EXPECT_TRUE(p.player->canLerp);
  e->runFor(0.6);
  EXPECT_FALSE(p.player->canLerp);
  EXPECT_NEAR(p.playerObj->position().z, 3.f, 0.2f);  // pulled onto the pad's point
  EXPECT_EQ(records::loadFile<Inventory>(dir.file("/pad1.save")).value().Items.value()[0]->amount, 200);
}

// A counter pad opens its section's counter (or, with allCashierUnlocks, every section's and
// hides the other sections' pads), records it, buzzes twice, pulls the player, saves the room.
TEST(Pad, CounterPadOpensCountersAndSavesTheRoom) {
  for (bool all : {false, true}) {
    SCOPED_TRACE(all ? "all counters" : "its own counter");
    TempFolder dir;
    auto e = makeEngine(dir.path);
    Play p(*e, 5000);
    SceneObject* roomObj = p.s.create("room");
    roomObj->setActive(false);
    RoomManager* room = roomObj->add<RoomManager>();
    room->savePath = "/room.save";
    std::vector<CashCounter*> counters;
    std::vector<OnnerObjects*> pads;
    for (int i = 0; i < 3; ++i) {
      SceneObject* co = p.s.create("counter" + std::to_string(i), roomObj);
      counters.push_back(co->add<CashCounter>());
      pads.push_back(p.pad("counterPad" + std::to_string(i), OnnerType::counter, 100, 0, 10.f * float(i + 1)));
      pads.back()->room = room;
      pads.back()->roomNo = i;
      addSection(*room, StackTpye::toys, {p.shelf("s" + std::to_string(i), float(i) * 4, roomObj)}, {true},
                 counters.back(), false, &pads.back()->object());
    }
    pads[1]->allCashierUnlocks = all;
    p.gm->roomManagers = {{roomObj, true, nullptr, {}}};
    p.start();
    for (CashCounter* c : counters) ASSERT_FALSE(c->object().activeSelf());

    p.stand(&pads[1]->object());
    e->runFor(3);
    EXPECT_FALSE(pads[1]->object().activeSelf());
    EXPECT_EQ(p.gm->playerCoins, 4900);
    auto file = records::loadFile<RoomSlotSaving>(dir.file("/room.save"));
    ASSERT_TRUE(file);
    for (int i = 0; i < 3; ++i) {
      SCOPED_TRACE(i);
      const bool open = all || i == 1;
      EXPECT_EQ(counters[size_t(i)]->object().activeSelf(), open);
      EXPECT_EQ(room->rooms[size_t(i)].isCounterAvailable, open);
      EXPECT_EQ((*room->saving.rooms)[size_t(i)]->isCounterAvailaible, open);
      EXPECT_EQ((*file->rooms)[size_t(i)]->isCounterAvailaible, open);
      if (i != 1) {
        EXPECT_EQ(pads[size_t(i)]->object().activeSelf(), !all);
      }
    }
    EXPECT_EQ(p.haptics->pulses.size(), 2u);
    EXPECT_EQ(p.player->pointToGO, pads[1]->playerLerpPos.get());
    EXPECT_FALSE(p.cashFx->isPlaying());
  }
}

// A room pad opens its room through the game manager, which saves and shows the next room's
// pad; the player is not pulled anywhere.
TEST(Pad, RoomPadOpensTheRoom) {
  TempFolder dir;
  auto e = makeEngine(dir.path);
  Play p(*e, 5000);
  std::vector<SceneObject*> rooms;
  std::vector<OnnerObjects*> pads;
  for (int i = 0; i < 3; ++i) {
    rooms.push_back(p.s.create("room" + std::to_string(i)));
    rooms.back()->setActive(false);
    pads.push_back(p.pad("roomPad" + std::to_string(i), OnnerType::room, 500, 0, 10.f * float(i + 1)));
    pads.back()->roomNoToUnlock = i;
    p.gm->roomManagers.push_back({rooms.back(), i == 0, &pads.back()->object(), {}});
  }
  p.gm->turnbyturnOnner = true;
  p.start();
  ASSERT_TRUE(pads[1]->object().activeSelf());
  ASSERT_FALSE(pads[2]->object().activeSelf());
  p.stand(&pads[1]->object());
  e->runFor(4);
  EXPECT_TRUE(rooms[1]->activeSelf());
  EXPECT_FALSE(pads[1]->object().activeSelf());
  EXPECT_TRUE(pads[2]->object().activeSelf());
  EXPECT_EQ(p.gm->roomUnlocked, 2);
  EXPECT_EQ(p.gm->playerCoins, 4500);
  auto file = records::loadFile<RoomManagerSaving>(dir.file("/gm.save"));
  ASSERT_TRUE(file);
  EXPECT_EQ(*file->isAvailable, (std::vector<bool>{true, true, false}));
  EXPECT_EQ(p.haptics->pulses.size(), 1u);
  EXPECT_EQ(p.sounds->count("room"), 1);
  EXPECT_FALSE(p.sounds->collecting->isPlaying());
  EXPECT_FALSE(p.player->canLerp);
  EXPECT_EQ(p.player->pointToGO, nullptr);
}

// The vending pad asks for one video per scene while the player stands on it; the granted
// reward opens its machine once. A reward it did not ask for does nothing; a video closed
// early leaves it pending, so a later reward for any feature opens the machine.
TEST(Pad, VendingPadOpensItsMachineForAVideoOnce) {
  TempFolder dir;
  auto e = makeEngine(dir.path);
  Videos videos;
  Play p(*e, 5000);
  std::vector<SceneObject*> machines;
  std::vector<OnnerObjects*> pads;
  for (int i = 0; i < 2; ++i) {
    machines.push_back(p.s.create("machine" + std::to_string(i)));
    machines.back()->setActive(false);
    pads.push_back(p.pad("vendingPad" + std::to_string(i), OnnerType::adVending, 0, 0, 10.f * float(i + 1)));
    pads.back()->VendingMachineOnnerNo = i;
  }
  p.gm->VendingMachines.assign(machines.begin(), machines.end());
  p.gm->VendingMachinesOnners = {&pads[0]->object(), &pads[1]->object()};
  p.start();
  ASSERT_EQ(videos.granted.size(), 2u);

  // Not asked for: a reward for another feature changes nothing.
  videos.grant();
  EXPECT_FALSE(machines[0]->activeSelf());
  EXPECT_FALSE(machines[1]->activeSelf());

  // No video to show: nothing is asked, on every step the player stays.
  videos.available = false;
  p.stand(&pads[0]->object());
  e->runFor(1);
  EXPECT_EQ(videos.asked, 0);
  EXPECT_FALSE(pads[0]->videoPending());

  videos.available = true;
  e->runFor(1);
  EXPECT_EQ(videos.asked, 1);  // once, though the player stays
  EXPECT_TRUE(pads[0]->videoPending());
  EXPECT_EQ(p.gm->playerCoins, 5000);  // a price of 0 takes nothing
  videos.grant();
  EXPECT_TRUE(machines[0]->activeSelf());
  EXPECT_FALSE(pads[0]->object().activeSelf());
  EXPECT_FALSE(pads[0]->videoPending());
  auto file = records::loadFile<RoomManagerSaving>(dir.file("/gm.save"));
  ASSERT_TRUE(file);
  EXPECT_EQ(*file->isVendingAvaiLaible, (std::vector<bool>{true, false}));
  // Once: another reward later does not open it again.
  machines[0]->setActive(false);
  videos.grant();
  EXPECT_FALSE(machines[0]->activeSelf());

  // Closed early: no reward, no second ask; the next reward of any feature opens machine 1.
  p.stand(&pads[1]->object());
  e->runFor(1);
  EXPECT_EQ(videos.asked, 2);
  p.away();
  e->runFor(0.5);
  p.stand(&pads[1]->object());
  e->runFor(1);
  EXPECT_EQ(videos.asked, 2);
  EXPECT_FALSE(machines[1]->activeSelf());
  videos.grant();
  EXPECT_TRUE(machines[1]->activeSelf());
}

// A pad naming a shelf or section its room does not have says so once and never takes the
// player's cash for nothing: its bar may fill, but it does not complete.
TEST(Pad, APadThatCanOpenNothingStays) {
  TempFolder dir;
  auto e = makeEngine(dir.path);
  Play p(*e, 5000);
  SceneObject* roomObj = p.s.create("room");
  RoomManager* room = roomObj->add<RoomManager>();
  room->savePath = "/room.save";
  addSection(*room, StackTpye::toys, {p.shelf("s0", 0, roomObj)}, {false}, nullptr, false);
  OnnerObjects* shelfPad = p.pad("shelfPad", OnnerType::stack, 0, 0, 10);
  shelfPad->room = room;
  shelfPad->StackNo = 3;
  OnnerObjects* counterPad = p.pad("counterPad", OnnerType::counter, 0, 0, 20);
  counterPad->room = room;
  counterPad->roomNo = 2;
  LogCapture log;
  p.start();
  EXPECT_EQ(log.count("pad shelfPad: room room has no shelf 0/3"), 1);
  EXPECT_EQ(log.count("pad counterPad: room room has no section 2/0"), 1);
  for (OnnerObjects* pad : {shelfPad, counterPad}) {
    p.stand(&pad->object());
    e->runFor(1);
    EXPECT_TRUE(pad->object().activeSelf());
  }
  EXPECT_EQ(log.errors().size(), 2u);
}

// One listener per pad, however often it is shown; it ends when the pad is destroyed.
TEST(Pad, RewardSubscriptionEndsWithThePad) {
  TempFolder dir;
  auto e = makeEngine(dir.path);
  Videos videos;
  Play p(*e, 0);
  OnnerObjects* pad = p.pad("pad", OnnerType::adVending, 0, 0, 10);
  p.start();
  pad->object().setActive(false);
  pad->object().setActive(true);
  EXPECT_EQ(videos.granted.size(), 1u);
  e->destroy(&pad->object());
  e->frame(1.f / 60);
  EXPECT_EQ(videos.granted.size(), 0u);
  videos.grant();  // nothing left to call
}

}  // namespace
}  // namespace sf::test
