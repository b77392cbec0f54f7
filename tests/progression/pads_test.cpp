#include <gtest/gtest.h>

#include <filesystem>

#include "platform/data/loader.h"
#include "platform/engine/log.h"
#include "progression/progress_stats.h"
#include "state/records/records.h"
#include "store/room_manager.h"
#include "tests/progression/progression_scene.h"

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
    Play p(*e, c.wallet, {{{"id", "room"}, {"active", false}}, pad(*e, "pad", OnnerType::room, c.price, c.stored, 10)},
           {{"roomManagers", {{{"room", "#room"}}}}});
    SceneObject* room = p.obj("room");
    OnnerObjects* pad = p.get<OnnerObjects>("pad");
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
TEST(Pad, RestoresFromItsContainerAndLabelsWhatIsLeft) {
  TempFolder dir;
  auto e = makeEngine(dir.path);
  Play p(*e, 5000,
         {{{"id", "room"}, {"active", false}}, pad(*e, "pad", OnnerType::room, 1000, 300, 10),
          pad(*e, "counterPad", OnnerType::counter, 1000, 0, 20, {{"room", "#counterRoom/RoomManager"}}),
          json::parse(R"({ "id": "counterRoom", "components": [{ "type": "RoomManager",
                                                              "fields": { "savePath": "/counterRoom.save" } }] })")},
         {{"roomManagers", {{{"room", "#room"}}}}});
  OnnerObjects* pad = p.get<OnnerObjects>("pad");
  OnnerObjects* counter = p.get<OnnerObjects>("counterPad");
  EXPECT_EQ(pad->gm, p.gm);
  EXPECT_FLOAT_EQ(pad->priceSlider->maxValue, 1000.f);
  EXPECT_FLOAT_EQ(pad->priceSlider->value, 300.f);
  EXPECT_FLOAT_EQ(pad->paidTarget(), 300.f);
  EXPECT_EQ(pad->remaintext->text, "$700");
  EXPECT_TRUE(pad->roomShowText->activeSelf());
  EXPECT_FALSE(pad->cashCounterText->activeSelf());
  EXPECT_TRUE(counter->cashCounterText->activeSelf());
  EXPECT_FALSE(counter->roomShowText->activeSelf());

}

// The label says what is still to pay whenever the paid amount changes, on the pad or off it,
// while the bar eases after it: never the bar's price of a moment ago.
TEST(Pad, TheLabelStatesWhatIsLeftWhateverTheBarShows) {
  struct Case {
    double on, off;  // seconds on the pad, then off it
    int wallet;
    const char* label;
  } cases[] = {
      {0, 0, 2500, "$1000"},   {0.4, 0, 2500, "$770"},  {0.4, 2, 2500, "$770"},
      {1.5, 0.1, 5000, "$110"}, {3, 1, 150, "$850"},   {1.9, 0, 5000, "$0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.on << " s on, " << c.off << " s off, wallet " << c.wallet);
    TempFolder dir;
    auto e = makeEngine(dir.path);
    Play p(*e, c.wallet, {{{"id", "room"}, {"active", false}}, pad(*e, "pad", OnnerType::room, 1000, 0, 10)},
           {{"roomManagers", {{{"room", "#room"}}}}});
    OnnerObjects* pad = p.get<OnnerObjects>("pad");
    if (c.on > 0) {
      p.stand("pad");
      e->runFor(c.on, 1.f / 60);
    }
    p.away();
    e->runFor(c.off, 1.f / 60);
    EXPECT_EQ(pad->remaintext->text, c.label);
    EXPECT_EQ(pad->remaintext->text, "$" + std::to_string(1000 - pad->cashInventory->firstAmount()));
    EXPECT_EQ(p.gm->playerCoins, c.wallet - pad->cashInventory->firstAmount());
  }
}

// Leaving stops the flow and the effect but keeps the step: back on, it goes on at that step.
TEST(Pad, LeavingKeepsTheStep) {
  TempFolder dir;
  auto e = makeEngine(dir.path);
  Play p(*e, 100000, {pad(*e, "pad", OnnerType::room, 50000, 0, 10), {{"id", "room"}}},
         {{"roomManagers", {{{"room", "#room"}}}}});
  OnnerObjects* pad = p.get<OnnerObjects>("pad");
  p.stand("pad");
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
  p.stand("pad");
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
  json roomObj = json::parse(R"({ "id": "room", "active": false, "components": [{ "type": "RoomManager", "fields": {
      "savePath": "/room.save", "turnByTurnOnnerStacks": true,
      "saving": { "rooms": [{ "stacks": [{ "isAvailable": true }, { "isAvailable": false }, { "isAvailable": false }],
                              "isCounterAvailaible": true }] },
      "rooms": [{ "stacks": [{ "stack": "#s0", "customerCapacity": 2 },
                             { "stack": "#s1", "onner": "#pad1", "customerCapacity": 2 },
                             { "stack": "#s2", "onner": "#pad2", "customerCapacity": 2 }] }] } }],
    "children": [
      { "id": "s0", "template": "Shelf", "position": [0, 0, 20], "params": { "save": "/shelf_toys_1.save" } },
      { "id": "s1", "template": "Shelf", "position": [4, 0, 20], "params": { "save": "/shelf_toys_2.save" } },
      { "id": "s2", "template": "Shelf", "position": [8, 0, 20],
        "params": { "save": "/shelf_toys_3.save" } }] })");
  Play p(*e, 5000,
         {roomObj, pad(*e, "pad1", OnnerType::stack, 200, 0, 10, {{"room", "#room/RoomManager"}, {"StackNo", 1}}),
          pad(*e, "pad2", OnnerType::stack, 300, 0, 20, {{"room", "#room/RoomManager"}, {"StackNo", 2}})},
         {{"roomManagers", {{{"room", "#room"}, {"isAvailable", true}}}}});
  RoomManager* room = p.get<RoomManager>("room");
  InventoryStack* s1 = p.get<InventoryStack>("s1");
  OnnerObjects* pad1 = p.get<OnnerObjects>("pad1");
  OnnerObjects* pad2 = p.get<OnnerObjects>("pad2");
  ASSERT_TRUE(pad1->object().activeSelf());
  ASSERT_FALSE(pad2->object().activeSelf());
  ASSERT_EQ(room->currentCustomersCapicity, 2);

  p.stand("pad1");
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
  ASSERT_NEAR(pad1->playerLerpPos->position().z, 3.f, 1e-5f);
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
  // The run's figures: what it cost, as a shelf pad, and which pad it was.
  EXPECT_EQ(storeStats(*e).spent, (std::map<Spending, long long>{{Spending::shelfPad, 200}}));
  EXPECT_EQ(progressStats(*e).padsOpened, std::vector<std::string>{"pad1"});
}

// A counter pad opens its section's counter (or, with allCashierUnlocks, every section's and
// hides the other sections' pads), records it, buzzes twice, pulls the player, saves the room.
TEST(Pad, CounterPadOpensCountersAndSavesTheRoom) {
  for (bool all : {false, true}) {
    SCOPED_TRACE(all ? "all counters" : "its own counter");
    TempFolder dir;
    auto e = makeEngine(dir.path);
    json roomObj = json::parse(R"({ "id": "room", "active": false, "components": [{ "type": "RoomManager", "fields": {
        "savePath": "/room.save", "saving": { "rooms": [] }, "rooms": [] } }], "children": [] })");
    json objects = json::array();
    for (int i = 0; i < 3; ++i) {
      const std::string n = std::to_string(i);
      json& fields = roomObj["components"][0]["fields"];
      fields["rooms"].push_back({{"stacks", {{{"stack", "#s" + n}, {"customerCapacity", 2}}}},
                                 {"cashCounter", "#counter" + n + "/CashCounter"},
                                 {"cashOnner", "#counterPad" + n}});
      fields["saving"]["rooms"].push_back({{"stacks", {{{"isAvailable", true}}}}, {"isCounterAvailaible", false}});
      const json counterParams = {{"cash", nullptr}, {"room", "#room/RoomManager"}};
      const std::string record = "/shelf_toys_" + std::to_string(i + 1) + ".save";
      roomObj["children"].push_back(
          place("Counter", "counter" + n, {{"position", {-10, 0, 10.f * float(i)}}, {"params", counterParams}}));
      roomObj["children"].push_back(
          place("Shelf", "s" + n, {{"position", {float(i) * 4, 0, 20}}, {"params", {{"save", record}}}}));
      objects.push_back(pad(*e, "counterPad" + n, OnnerType::counter, 100, 0, 10.f * float(i + 1),
                            {{"room", "#room/RoomManager"}, {"roomNo", i}, {"allCashierUnlocks", all && i == 1}}));
    }
    objects.push_back(roomObj);
    Play p(*e, 5000, objects, {{"roomManagers", {{{"room", "#room"}, {"isAvailable", true}}}}});
    RoomManager* room = p.get<RoomManager>("room");
    std::vector<CashCounter*> counters;
    std::vector<OnnerObjects*> pads;
    for (int i = 0; i < 3; ++i) {
      counters.push_back(p.get<CashCounter>("counter" + std::to_string(i)));
      pads.push_back(p.get<OnnerObjects>("counterPad" + std::to_string(i)));
    }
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
  json objects = json::array(), roomManagers = json::array();
  for (int i = 0; i < 3; ++i) {
    const std::string n = std::to_string(i);
    objects.push_back({{"id", "room" + n}, {"active", false}});
    objects.push_back(pad(*e, "roomPad" + n, OnnerType::room, 500, 0, 10.f * float(i + 1), {{"roomNoToUnlock", i}}));
    roomManagers.push_back({{"room", "#room" + n}, {"isAvailable", i == 0}, {"roomOnner", "#roomPad" + n}});
  }
  Play p(*e, 5000, objects, {{"roomManagers", roomManagers}, {"turnbyturnOnner", true}});
  std::vector<SceneObject*> rooms;
  std::vector<OnnerObjects*> pads;
  for (int i = 0; i < 3; ++i) {
    rooms.push_back(p.obj("room" + std::to_string(i)));
    pads.push_back(p.get<OnnerObjects>("roomPad" + std::to_string(i)));
  }
  ASSERT_TRUE(pads[1]->object().activeSelf());
  ASSERT_FALSE(pads[2]->object().activeSelf());
  p.stand(&pads[1]->object());
  e->runFor(4);
  EXPECT_TRUE(rooms[1]->activeSelf());
  EXPECT_FALSE(pads[1]->object().activeSelf());
  EXPECT_TRUE(pads[2]->object().activeSelf());
  EXPECT_EQ(p.gm->roomUnlocked, 2);
  EXPECT_EQ(p.gm->playerCoins, 4500);
  EXPECT_EQ(storeStats(*e).spent, (std::map<Spending, long long>{{Spending::roomPad, 500}}));
  EXPECT_EQ(progressStats(*e).padsOpened, std::vector<std::string>{"roomPad1"});
  auto file = records::loadFile<RoomManagerSaving>(dir.file(p.gm->savePath));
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
  json objects = json::array();
  for (int i = 0; i < 2; ++i) {
    const std::string n = std::to_string(i);
    objects.push_back({{"id", "machine" + n}, {"active", false}});
    objects.push_back(
        pad(*e, "vendingPad" + n, OnnerType::adVending, 0, 0, 10.f * float(i + 1), {{"VendingMachineOnnerNo", i}}));
  }
  Play p(*e, 5000, objects,
         {{"VendingMachines", {"#machine0", "#machine1"}},
          {"VendingMachinesOnners", {"#vendingPad0", "#vendingPad1"}}});
  std::vector<SceneObject*> machines{p.obj("machine0"), p.obj("machine1")};
  std::vector<OnnerObjects*> pads{p.get<OnnerObjects>("vendingPad0"), p.get<OnnerObjects>("vendingPad1")};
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
  auto file = records::loadFile<RoomManagerSaving>(dir.file(p.gm->savePath));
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
  EXPECT_EQ(progressStats(*e).padsOpened, (std::vector<std::string>{"vendingPad0", "vendingPad1"}));
}

// A pad naming a shelf or section its room does not have says so once and never takes the
// player's cash for nothing: its bar may fill, but it does not complete.
TEST(Pad, APadThatCanOpenNothingStays) {
  TempFolder dir;
  auto e = makeEngine(dir.path);
  json roomObj = json::parse(R"({ "id": "room", "components": [{ "type": "RoomManager", "fields": {
      "savePath": "/room.save", "saving": { "rooms": [{ "stacks": [{ "isAvailable": false }] }] },
      "rooms": [{ "stacks": [{ "stack": "#s0", "customerCapacity": 2 }] }] } }],
    "children": [{ "id": "s0", "template": "Shelf", "position": [0, 0, 20] }] })");
  LogCapture log;
  Play p(*e, 5000,
         {roomObj, pad(*e, "shelfPad", OnnerType::stack, 0, 0, 10, {{"room", "#room/RoomManager"}, {"StackNo", 3}}),
          pad(*e, "counterPad", OnnerType::counter, 0, 0, 20, {{"room", "#room/RoomManager"}, {"roomNo", 2}})});
  OnnerObjects* shelfPad = p.get<OnnerObjects>("shelfPad");
  OnnerObjects* counterPad = p.get<OnnerObjects>("counterPad");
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
  Play p(*e, 0, json::array({pad(*e, "pad", OnnerType::adVending, 0, 0, 10)}));
  OnnerObjects* pad = p.get<OnnerObjects>("pad");
  pad->object().setActive(false);
  pad->object().setActive(true);
  EXPECT_EQ(videos.granted.size(), 1u);
  e->destroy(&pad->object());
  e->frame(1.f / 60);
  EXPECT_EQ(videos.granted.size(), 0u);
  videos.grant();  // nothing left to call
}

// A price or a step below 0 would open the pad for nothing or pay the player from it: a file
// that sets one is refused at load, naming the place.
TEST(Pad, ANegativePriceOrStepIsRefusedAtLoad) {
  for (const char* field : {"price", "deductionAmount"}) {
    SCOPED_TRACE(field);
    TempFolder dir;
    auto e = makeEngine(dir.path);
    const json pad = {{"type", "OnnerObjects"}, {"fields", {{field, -1000000}}}};
    const json scene = {{"objects", {{{"id", "pad"}, {"components", {pad}}}}}};
    auto doc = std::make_shared<const std::string>(scene.dump());
    Engine& engine = *e;
    engine.registerScene("pads", [&engine, doc] {
      return sceneFileSource(engine, "", "scenes/pads.json", Registry::global(), doc);
    });
    LogCapture quiet;
    const Status st = engine.loadScene("pads");
    ASSERT_FALSE(st);
    EXPECT_NE(st.error().message().find(std::string("$.objects[0].components[0].fields.") + field + ": " + field +
                                        " is -1000000, outside its limits"),
              std::string::npos)
        << st.error().message();
  }
}

}  // namespace
}  // namespace sf::test
