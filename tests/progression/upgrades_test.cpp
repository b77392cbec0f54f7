#include <gtest/gtest.h>

// Index: the shop (Mall) these tests buy in; the row rule; a station's hiring, levels, videos,
// files, camera shot, panel and tabs; the player's upgrades; the progress rules.

#include <filesystem>
#include <fstream>
#include <map>

#include "carriers/worker.h"
#include "checkout/invariants.h"
#include "platform/engine/log.h"
#include "platform/services/animator.h"
#include "platform/services/follow_camera.h"
#include "platform/services/nav_agent.h"
#include "progression/player_upgrade_manager.h"
#include "progression/tutorial_manager.h"
#include "progression/upgrade_manager.h"
#include "state/records/records.h"
#include "state/saving.h"
#include "tests/progression/progression_scene.h"

namespace sf::test {
namespace {

Ref<Info> info(std::vector<int> speedPrices, std::vector<int> capacityPrices, bool available = false, int speed = 0,
               int capacity = 0) {
  auto i = std::make_shared<Info>();
  i->isAvailaible = available;
  i->currentSpeedLevel = speed;
  i->priceSpeed = speedPrices;
  i->currentCapacityLevel = capacity;
  i->CurrentCapacityPrice = capacityPrices;
  return i;
}

const std::vector<int> kSpeedPrices{100, 200, 300, 400};
const std::vector<int> kCapacityPrices{150, 250, 350, 450};

// The record as a designer file writes it.
json fields(const Info& i) {
  return {{"isAvailaible", i.isAvailaible},
          {"currentSpeedLevel", i.currentSpeedLevel},
          {"priceSpeed", *i.priceSpeed},
          {"currentCapacityLevel", i.currentCapacityLevel},
          {"CurrentCapacityPrice", *i.CurrentCapacityPrice}};
}

json button(const std::string& id, bool active = true) {
  return {{"id", id}, {"active", active}, {"components", {{{"type", "Button"}}}}};
}

// One row of a list: the unlock button (its price label as first child) beside the upgrade
// controls, which hold both stats' buttons, prices and four pips each. The game ships no row
// template yet.
json row(const std::string& id) {
  json controls = json::array();
  for (const char* stat : {"speed", "capacity"}) {
    const std::string s = id + (stat[0] == 's' ? "Speed" : "Capacity");
    controls.push_back(button(s));
    controls.push_back({{"id", s + "Price"}, {"components", {{{"type", "Text"}}}}});
    controls.push_back(button(s + "Video"));
    controls.push_back(button(s + "Max", false));
    for (int k = 0; k < 4; ++k) controls.push_back({{"id", s + "Pip" + std::to_string(k)}, {"active", false}});
    controls.push_back({{"id", s + "Level"}, {"components", {{{"type", "Text"}}}}});
    controls.push_back({{"id", s + "Change"}, {"components", {{{"type", "Text"}}}}});
  }
  json pips = json::array(), capPips = json::array();
  for (int k = 0; k < 4; ++k) {
    pips.push_back("#" + id + "SpeedPip" + std::to_string(k));
    capPips.push_back("#" + id + "CapacityPip" + std::to_string(k));
  }
  json unlock = button(id + "Unlock", false);
  unlock["components"].push_back({{"type", "Image"}});
  unlock["children"] = {{{"id", id + "UnlockPrice"}, {"components", {{{"type", "Text"}}}}}};
  return {{"id", id},
          {"active", false},
          {"components",
           {{{"type", "Upgradeinfo"},
             {"fields",
              {{"unlockBtn", "#" + id + "Unlock/Button"},
               {"unlockPanel", "#" + id + "Controls"},
               {"speedBtn", "#" + id + "Speed/Button"},
               {"speedPrice", "#" + id + "SpeedPrice/Text"},
               {"speedAdBtn", "#" + id + "SpeedVideo/Button"},
               {"speedMaxbtn", "#" + id + "SpeedMax/Button"},
               {"innerSpeedSlider", pips},
               {"capcityBtn", "#" + id + "Capacity/Button"},
               {"capcityPrice", "#" + id + "CapacityPrice/Text"},
               {"capacityAdBtn", "#" + id + "CapacityVideo/Button"},
               {"capacityMaxbtn", "#" + id + "CapacityMax/Button"},
               {"innerCapacitySlider", capPips},
               {"speedLevelText", "#" + id + "SpeedLevel/Text"},
               {"speedChangeText", "#" + id + "SpeedChange/Text"},
               {"capacityLevelText", "#" + id + "CapacityLevel/Text"},
               {"capacityChangeText", "#" + id + "CapacityChange/Text"}}}}}},
          {"children", {unlock, {{"id", id + "Controls"}, {"active", false}, {"children", controls}}}}};
}

bool shown(Button* b) { return b->object().activeSelf(); }
int pips(const std::vector<Handle<SceneObject>>& v) {
  int n = 0;
  for (SceneObject* o : v) n += o->activeSelf();
  return n;
}

// The play scene with the upgrade panel and its tabs, one staff station (a worker and the
// shipped counter) and the player upgrades of the shipped player.
json mallObjects(const Info& workerInfo, const Info& cashierInfo, const Info& playerInfo, json playersFields) {
  json panel = json::parse(R"({ "id": "panel", "active": false, "components": [{ "type": "PanelGroup" }], "children": [
      { "id": "staffList", "active": false }, { "id": "playerList", "active": false }] })");
  panel["children"][0]["children"] = json::array({row("workerRow"), row("cashierRow")});
  panel["children"][1]["children"] = json::array({row("playerRow")});
  panel["children"].push_back(button("staffTab"));
  panel["children"].push_back(button("playerTab"));
  json objects = json::array({panel});
  objects.push_back(
      json::parse(R"({ "id": "otherCam", "active": false, "components": [{ "type": "FollowCamera" }] })"));
  objects.push_back(json::parse(R"({ "id": "worker", "position": [40, 0, 0], "active": false, "components": [
      { "type": "NavAgent" },
      { "type": "Worker", "fields": { "CapacityLevels": [2, 3, 4, 5, 6], "speedLevels": [1, 2, 3, 4, 5] } }],
    "children": [{ "id": "model", "components": [{ "type": "Animator" }] }] })"));
  objects.push_back(
      place("Counter", "counter", {{"position", {50, 0, 0}}, {"params", {{"room", nullptr}, {"cash", nullptr}}}}));
  json station = json::parse(R"({ "id": "station", "position": [30, 0, 0], "components": [
      { "type": "Collider", "fields": { "isTrigger": true, "center": [0, 1, 0], "size": [3, 2, 3] } },
      { "type": "UpgradeManager", "fields": {
          "savePath": "/station.save", "uiParent": "#staffList", "upgrdationpanel": "#panel",
          "workers": [{ "toUpgrade": "customer", "worker": "#worker/Worker", "uiInfo": "#workerRow/Upgradeinfo",
                        "unlockPrice": 1000 },
                      { "toUpgrade": "cashdesk", "cashUpgrade": "#counter/CashCounter", "uiInfo": "#cashierRow/Upgradeinfo",
                        "unlockPrice": 800 }] } }] })");
  station["components"][1]["fields"]["workers"][0]["info"] = fields(workerInfo);
  station["components"][1]["fields"]["workers"][1]["info"] = fields(cashierInfo);
  objects.push_back(station);
  json players = {{"savePath", "/players.save"},
                  {"uiParent", "#playerList"},
                  {"player",
                   {{{"player", "#player/Player"}, {"info", fields(playerInfo)}, {"uiInfo", "#playerRow/Upgradeinfo"}}}}};
  players.update(playersFields);
  objects.push_back({{"id", "players"}, {"components", {{{"type", "PlayerUpgradeManager"}, {"fields", players}}}}});
  return objects;
}

struct Mall : Play {
  SceneObject* panel;
  SceneObject* staffList;
  SceneObject* playerList;
  Button* staffTab;
  Button* playerTab;
  FollowCamera* cam;
  UpgradeManager* station;
  Worker* worker;
  NavAgent* agent;
  CashCounter* counter;
  PlayerUpgradeManager* players;

  Mall(Engine& e, int walletAmount, Ref<Info> workerInfo, Ref<Info> cashierInfo, Ref<Info> playerInfo,
       json playersFields = json::object(), json playerParts = json::object(), json more = json::array())
      : Play(e, walletAmount, with(mallObjects(*workerInfo, *cashierInfo, *playerInfo, std::move(playersFields)), std::move(more)),
             {{"customerUpgradeBtn", "#staffTab/Button"},
              {"playerUpgradeBtn", "#playerTab/Button"},
              {"otherCam", "#otherCam"}},
             std::move(playerParts)) {
    panel = obj("panel");
    staffList = obj("staffList");
    playerList = obj("playerList");
    staffTab = get<Button>("staffTab");
    playerTab = get<Button>("playerTab");
    cam = get<FollowCamera>("otherCam");
    station = get<UpgradeManager>("station");
    worker = get<Worker>("worker");
    agent = get<NavAgent>("worker");
    counter = get<CashCounter>("counter");
    players = get<PlayerUpgradeManager>("players");
  }
  Upgradeinfo& workerRow() { return *station->workers[0].uiInfo; }
  static json with(json objects, json more) {
    for (json& o : more) objects.push_back(std::move(o));
    return objects;
  }
  Upgradeinfo& cashierRow() { return *station->workers[1].uiInfo; }
  Upgradeinfo& playerRow() { return *players->player[0].uiInfo; }
  void enter() {
    stand(&station->object());
    e.frames(2);
  }
};

Ref<Info> locked() { return info(kSpeedPrices, kCapacityPrices); }
Ref<Info> hired(int speed = 0, int capacity = 0) { return info(kSpeedPrices, kCapacityPrices, true, speed, capacity); }

// The row rule, for both stats of a station's row and of the player's row: at level 4 only the
// max button; a wallet at or above the price buys (the station then hides the video button,
// the player's list leaves it as it was); below it, a video when one can be shown, else a buy
// button that cannot be pressed. Every row says its level and what the next one changes, and
// shows a price the wallet does not pay in the short colour, beside the video's button too.
TEST(UpgradeRows, RowRuleByLevelWalletAndVideo) {
  TempFolder dir;
  auto e = makeEngine(dir.path);
  Videos videos;
  Mall m(*e, 0, hired(), locked(), hired());
  struct Case {
    int level;
    int walletVsPrice;  // -1 below, 0 equal, 1 above
    bool video;
  };
  std::vector<Case> cases;
  for (int level : {0, 3, 4})
    for (int w : {-1, 0, 1})
      for (bool video : {false, true}) cases.push_back({level, w, video});
  for (bool station : {true, false})
    for (upgrades::Stat stat : {upgrades::Stat::speed, upgrades::Stat::capacity})
      for (const Case& c : cases) {
        const bool speed = stat == upgrades::Stat::speed;
        SCOPED_TRACE(testing::Message() << (station ? "station " : "player ") << (speed ? "speed" : "capacity")
                                        << " level " << c.level << " wallet " << c.walletVsPrice << " video "
                                        << c.video);
        Info& in = station ? *m.station->workers[0].info : *m.players->player[0].info;
        Upgradeinfo& r = station ? m.workerRow() : m.playerRow();
        Button* buy = speed ? r.speedBtn : r.capcityBtn;
        Button* ad = speed ? r.speedAdBtn : r.capacityAdBtn;
        Button* max = speed ? r.speedMaxbtn : r.capacityMaxbtn;
        Text* label = speed ? r.speedPrice : r.capcityPrice;
        upgrades::level(in, stat) = c.level;
        // What the worker's and the shipped player's tables say of the level and the next.
        static const std::map<std::pair<bool, int>, std::string> kWorker = {
            {{true, 0}, "1.0 \u2192 2.0 m/s"}, {{true, 3}, "4.0 \u2192 5.0 m/s"}, {{true, 4}, "5.0 m/s"},
            {{false, 0}, "2 \u2192 3 goods"}, {{false, 3}, "5 \u2192 6 goods"}, {{false, 4}, "6 goods"}};
        static const std::map<std::pair<bool, int>, std::string> kPlayer = {
            {{true, 0}, "100% \u2192 115%"}, {{true, 3}, "145% \u2192 160%"}, {{true, 4}, "160%"},
            {{false, 0}, "5 \u2192 6 goods"}, {{false, 3}, "8 \u2192 10 goods"}, {{false, 4}, "10 goods"}};
        Text* levelText = speed ? r.speedLevelText : r.capacityLevelText;
        Text* changeText = speed ? r.speedChangeText : r.capacityChangeText;
        const int price = c.level < 4 ? (speed ? kSpeedPrices : kCapacityPrices)[size_t(c.level)] : 0;
        m.gm->playerCoins = price + c.walletVsPrice;
        videos.available = c.video;
        // Everything in the opposite state first, so that what is "not touched" shows.
        buy->object().setActive(true);
        buy->interactable = true;
        ad->object().setActive(true);
        max->object().setActive(false);
        label->text = "-";
        if (station)
          m.station->OnPlayerEnter();
        else
          m.players->playerUnlocked();
        EXPECT_EQ(levelText->text, std::to_string(c.level) + "/4");
        EXPECT_EQ(changeText->text, (station ? kWorker : kPlayer).at({speed, c.level}));
        if (c.level == 4) {
          EXPECT_FALSE(shown(buy));
          EXPECT_FALSE(shown(ad));
          EXPECT_TRUE(shown(max));
          EXPECT_EQ(label->text, "-");
          EXPECT_FALSE(label->object().activeSelf()) << "no price beside the max button";
          continue;
        }
        EXPECT_FALSE(shown(max));
        EXPECT_EQ(label->text, std::to_string(price));
        EXPECT_TRUE(label->object().activeSelf());
        EXPECT_EQ(label->color, c.walletVsPrice >= 0 ? r.priceColor : r.shortPriceColor);
        if (c.walletVsPrice >= 0) {
          EXPECT_TRUE(shown(buy));
          EXPECT_TRUE(buy->interactable);
          EXPECT_EQ(shown(ad), !station);
        } else if (c.video) {
          EXPECT_FALSE(shown(buy));
          EXPECT_FALSE(buy->interactable);
          EXPECT_TRUE(shown(ad));
        } else {
          EXPECT_TRUE(shown(buy));
          EXPECT_FALSE(buy->interactable);
          EXPECT_FALSE(shown(ad));
        }
      }
}

// Hiring with twice the price in the wallet hires once and charges once, however often the
// list was refreshed before; the worker sets off at once on its level-0 values, the camera
// looks at it for 4 s with the panel faded out, and the station saves.
TEST(UpgradeStation, HiringOnceWithTwiceThePrice) {
  TempFolder dir;
  auto e = makeEngine(dir.path);
  Mall m(*e, 2000, locked(), locked(), hired());
  m.enter();
  m.station->OnPlayerEnter();  // one refresh more
  Upgradeinfo& r = m.workerRow();
  ASSERT_TRUE(shown(r.unlockBtn));
  EXPECT_EQ(r.unlockBtn->object().children().front()->get<Text>()->text, "1000");
  EXPECT_EQ(r.unlockBtn->onClick.size(), 1u);  // attached once, not once per refresh
  ASSERT_TRUE(r.unlockBtn->click());
  EXPECT_EQ(m.gm->playerCoins, 1000);
  EXPECT_EQ(m.sounds->count("click"), 1);
  EXPECT_EQ(m.sounds->count("upgrade"), 1);
  EXPECT_TRUE(m.worker->object().activeSelf());
  EXPECT_TRUE(m.station->workers[0].info->isAvailaible);
  EXPECT_FALSE(shown(r.unlockBtn));
  EXPECT_TRUE(r.unlockPanel->activeSelf());
  EXPECT_FALSE(r.unlockBtn->click());  // hidden
  {
    LogCapture log;
    m.station->UnlockCustomer(0);  // a second unlock by any other way
    EXPECT_EQ(log.count("Station station: entry 0 is hired already"), 1);
  }
  EXPECT_EQ(m.gm->playerCoins, 1000);

  e->frame(1.f / 60);
  EXPECT_EQ(m.worker->currentCapacity, 2);
  EXPECT_FLOAT_EQ(m.agent->maxSpeed, 1.f);
  EXPECT_TRUE(m.cam->object().activeSelf());
  EXPECT_EQ(m.cam->follow, &m.worker->object());
  EXPECT_FLOAT_EQ(m.panel->get<PanelGroup>()->alpha, 0.f);
  e->runFor(3.9);
  EXPECT_TRUE(m.cam->object().activeSelf());
  e->runFor(0.2);
  EXPECT_FALSE(m.cam->object().activeSelf());
  EXPECT_FLOAT_EQ(m.panel->get<PanelGroup>()->alpha, 1.f);
  auto file = records::loadFile<SavingInfo>(dir.file("/station.save"));
  ASSERT_TRUE(file);
  EXPECT_TRUE((*file->info)[0]->isAvailaible);
  EXPECT_FALSE((*file->info)[1]->isAvailaible);
}

// While a cashier is locked, every refresh gives the counter to the player; hiring hands it to
// the cashier at once.
TEST(UpgradeStation, CashierTakesTheCounterWhenHired) {
  TempFolder dir;
  auto e = makeEngine(dir.path);
  Mall m(*e, 900, locked(), locked(), hired());
  m.counter->CashierUnlocked();
  m.enter();
  EXPECT_TRUE(m.counter->playerCashierCollider->activeSelf());
  EXPECT_FALSE(m.counter->cashier->activeSelf());
  EXPECT_FALSE(m.counter->cashierAvailaible);
  EXPECT_FALSE(m.workerRow().unlockBtn->click() && m.worker->object().activeSelf());  // 900 < 1000
  EXPECT_EQ(m.gm->playerCoins, 900);
  ASSERT_TRUE(m.cashierRow().unlockBtn->click());
  EXPECT_EQ(m.gm->playerCoins, 100);
  EXPECT_FALSE(m.counter->playerCashierCollider->activeSelf());
  EXPECT_TRUE(m.counter->cashier->activeSelf());
  EXPECT_TRUE(m.counter->cashierAvailaible);
  EXPECT_EQ(m.cam->follow, &m.counter->object());
  m.station->OnPlayerEnter();
  EXPECT_TRUE(m.counter->cashierAvailaible);  // hired for good
  EXPECT_EQ(storeStats(*e).spent, (std::map<Spending, long long>{{Spending::staffHire, 800}}));
}

// Bought levels charge the price of the current level and apply at once; the fourth shows
// the max button; at level 4 nothing more is sold, not even by calling the operation.
TEST(UpgradeStation, BuyingUpToTheTopLevel) {
  TempFolder dir;
  auto e = makeEngine(dir.path);
  Mall m(*e, 5000, hired(), hired(), hired());
  m.enter();
  Upgradeinfo& r = m.workerRow();
  for (int l = 1; l <= 4; ++l) {
    ASSERT_TRUE(r.speedBtn->click()) << l;
    EXPECT_EQ(m.worker->currentSpeed, l);
    EXPECT_FLOAT_EQ(m.agent->maxSpeed, float(l + 1));
    EXPECT_EQ(pips(r.innerSpeedSlider), l);
    auto file = records::loadFile<SavingInfo>(dir.file("/station.save"));
    EXPECT_EQ((*file->info)[0]->currentSpeedLevel, l);
  }
  EXPECT_EQ(m.gm->playerCoins, 4000);
  EXPECT_EQ(m.sounds->count("upgrade"), 4) << "one upgrade sound a level";
  EXPECT_FALSE(shown(r.speedBtn));
  EXPECT_FALSE(shown(r.speedAdBtn));
  EXPECT_TRUE(shown(r.speedMaxbtn));
  m.station->UpgradeSpeed(0);
  EXPECT_EQ(m.station->workers[0].info->currentSpeedLevel, 4);
  EXPECT_EQ(m.gm->playerCoins, 4000);

  ASSERT_TRUE(m.cashierRow().capcityBtn->click());
  ASSERT_TRUE(m.cashierRow().capcityBtn->click());
  EXPECT_EQ(m.counter->currentCash, 2);
  EXPECT_EQ(m.counter->currentCashCapacity, m.counter->cashCapacityLevels[2]);
  ASSERT_TRUE(m.cashierRow().speedBtn->click());
  EXPECT_FLOAT_EQ(m.counter->currentCollectingTime, m.counter->timeLevels[1]);
  EXPECT_EQ(m.gm->playerCoins, 4000 - 150 - 250 - 100);
  EXPECT_EQ(storeStats(*e).spent, (std::map<Spending, long long>{{Spending::staffLevel, 5000 - 4000 + 150 + 250 + 100}}));
}

// Spending on the player tab leaves the staff tab's rows as they were set: going back to the
// staff tab sets them again, and a stale buy button could not overdraw the wallet anyway.
TEST(UpgradeStation, NoPurchaseBeyondTheWallet) {
  TempFolder dir;
  auto e = makeEngine(dir.path);
  Mall m(*e, 300, hired(3), locked(), hired());
  m.enter();
  EXPECT_FALSE(m.workerRow().speedBtn->interactable);
  m.gm->AddPlayerCash(200);
  m.station->OnPlayerEnter();
  ASSERT_TRUE(m.workerRow().speedBtn->interactable);  // 400 for level 4
  m.gm->RemovePlayerCash(200);                        // spent elsewhere: 300 left
  m.station->UpgradeSpeed(0);
  EXPECT_EQ(m.gm->playerCoins, 300);
  EXPECT_EQ(m.station->workers[0].info->currentSpeedLevel, 3);
  ASSERT_TRUE(m.playerTab->click());
  ASSERT_TRUE(m.staffTab->click());
  EXPECT_FALSE(m.workerRow().speedBtn->interactable);

  // The cashier to hire for 800 looks short of cash, yet still takes the press (which only
  // clicks); with the wallet at the price it looks as it pays.
  const Upgradeinfo& r = m.cashierRow();
  Text* price = r.unlockBtn->object().children().front()->get<Text>();
  EXPECT_EQ(price->text, "800");
  EXPECT_EQ(price->color, r.shortPriceColor);
  EXPECT_EQ(r.unlockBtn->object().get<Image>()->color, r.shortUnlockColor);
  EXPECT_TRUE(r.unlockBtn->isInteractable());
  m.gm->AddPlayerCash(500);
  m.station->OnPlayerEnter();
  EXPECT_EQ(price->color, r.priceColor);
  EXPECT_EQ(r.unlockBtn->object().get<Image>()->color, r.unlockColor);
}

// The video paths: the flag is set before the video is asked for and only a granted reward
// uses it, for free; asking for the other stat clears it; leaving the station clears both, so
// a video closed early never makes a later purchase free.
TEST(UpgradeStation, RewardedLevels) {
  TempFolder dir;
  auto e = makeEngine(dir.path);
  Videos videos;
  Mall m(*e, 0, hired(), hired(), hired());
  int pendingWhenAsked = 0;
  videos.onAsk = [&] { pendingWhenAsked += m.station->speedReward || m.station->capacityReward; };
  m.enter();
  Upgradeinfo& r = m.workerRow();
  ASSERT_TRUE(shown(r.speedAdBtn));

  // A reward nobody here asked for does nothing.
  videos.grant();
  EXPECT_EQ(m.station->workers[0].info->currentSpeedLevel, 0);

  ASSERT_TRUE(r.speedAdBtn->click());
  EXPECT_EQ(videos.asked, 1);
  EXPECT_EQ(pendingWhenAsked, 1);
  videos.grant();
  EXPECT_EQ(m.station->workers[0].info->currentSpeedLevel, 1);
  EXPECT_EQ(m.worker->currentSpeed, 1);
  EXPECT_FALSE(m.station->speedReward);
  EXPECT_EQ(m.gm->playerCoins, 0);
  EXPECT_EQ((*records::loadFile<SavingInfo>(dir.file("/station.save"))->info)[0]->currentSpeedLevel, 1);
  videos.grant();  // a second reward: nothing pending any more
  EXPECT_EQ(m.station->workers[0].info->currentSpeedLevel, 1);

  // Closed early: the flag stays until another video is asked for or the player leaves.
  ASSERT_TRUE(m.cashierRow().capacityAdBtn->click());
  EXPECT_TRUE(m.station->capacityReward);
  EXPECT_EQ(m.station->workerNoForReward, 1);
  ASSERT_TRUE(r.speedAdBtn->click());
  EXPECT_FALSE(m.station->capacityReward);
  EXPECT_TRUE(m.station->speedReward);
  EXPECT_EQ(m.station->workerNoForReward, 0);

  // Bought with a video pending: it charges all the same.
  m.gm->AddPlayerCash(150);
  m.station->OnPlayerEnter();
  ASSERT_TRUE(m.cashierRow().capcityBtn->click());
  EXPECT_EQ(m.gm->playerCoins, 0);
  EXPECT_EQ(m.station->workers[1].info->currentCapacityLevel, 1);

  m.away();
  e->frames(2);
  EXPECT_FALSE(m.station->speedReward);
  EXPECT_FALSE(m.station->capacityReward);
  videos.grant();  // a reward for another feature later
  EXPECT_EQ(m.station->workers[0].info->currentSpeedLevel, 1);
}

// The save file round trip: availability and levels come back at the next activation and are
// applied to the worker and the counter; the designer's prices win over the file's.
TEST(UpgradeStation, FileRoundTripWithDesignerPrices) {
  TempFolder dir;
  {
    auto e = makeEngine(dir.path);
    Mall m(*e, 5000, hired(2, 1), locked(), hired());
    m.station->Save();
  }
  auto file = records::loadFile<SavingInfo>(dir.file("/station.save"));
  ASSERT_TRUE(file);
  EXPECT_EQ(*(*file->info)[0]->priceSpeed, kSpeedPrices);  // written, never read back

  auto e = makeEngine(dir.path);
  Mall m(*e, 5000, info({10, 20, 30, 40}, {15, 25, 35, 45}), info({10, 20, 30, 40}, {15, 25, 35, 45}), hired());
  const Info& w = *m.station->workers[0].info;
  EXPECT_TRUE(w.isAvailaible);
  EXPECT_EQ(w.currentSpeedLevel, 2);
  EXPECT_EQ(w.currentCapacityLevel, 1);
  EXPECT_EQ(*w.priceSpeed, (std::vector<int>{10, 20, 30, 40}));
  EXPECT_TRUE(m.worker->object().activeSelf());
  e->frame(1.f / 60);
  EXPECT_FLOAT_EQ(m.agent->maxSpeed, 3.f);
  EXPECT_EQ(m.worker->currentCapacity, 3);
  m.enter();
  EXPECT_EQ(m.workerRow().speedPrice->text, "30");
  EXPECT_EQ(m.workerRow().capcityPrice->text, "25");
  EXPECT_FALSE(m.station->workers[1].info->isAvailaible);
}

// A file with fewer entries restores what it has; a level outside 0..4 is refused with an
// error line; an unreadable file leaves the designer's state and is moved aside.
TEST(UpgradeStation, ShortOrDamagedFiles) {
  {
    TempFolder dir;
    SavingInfo saved;
    saved.info->push_back(info(kSpeedPrices, kCapacityPrices, true, 7, 3));
    auto e = makeEngine(dir.path);
    ASSERT_TRUE(saving::save("/station.save", saved));
    LogCapture log;
    Mall m(*e, 0, locked(), info(kSpeedPrices, kCapacityPrices, false, 1, 1), hired());
    const Info& w = *m.station->workers[0].info;
    EXPECT_TRUE(w.isAvailaible);
    EXPECT_EQ(w.currentSpeedLevel, 0);  // 7 refused
    EXPECT_EQ(w.currentCapacityLevel, 3);
    EXPECT_EQ(m.station->workers[1].info->currentSpeedLevel, 1);  // not in the file
    ASSERT_EQ(log.errors().size(), 1u);
    EXPECT_NE(log.errors()[0].find("speed level 7"), std::string::npos) << log.errors()[0];
  }
  {
    TempFolder dir;
    std::ofstream(dir.file("/station.save")) << "not a save file";
    auto e = makeEngine(dir.path);
    LogCapture log;
    Mall m(*e, 0, hired(2), locked(), hired());
    EXPECT_EQ(m.station->workers[0].info->currentSpeedLevel, 2);
    EXPECT_EQ(log.errors().size(), 1u);
    EXPECT_FALSE(save::fileExists(dir.file("/station.save")));
  }
}

// The camera shot outlives leaving the station (the panel closes, the camera comes back after
// 4 s), but not the station's deactivation, which gives the view and the panel back at once.
TEST(UpgradeStation, CameraShotEnds) {
  TempFolder dir;
  auto e = makeEngine(dir.path);
  Mall m(*e, 5000, hired(), hired(), hired());
  m.enter();
  ASSERT_TRUE(m.workerRow().speedBtn->click());
  ASSERT_TRUE(m.cam->object().activeSelf());
  m.away();
  e->frames(2);
  EXPECT_FALSE(m.panel->activeSelf());
  EXPECT_TRUE(m.cam->object().activeSelf());
  e->runFor(4.1);
  EXPECT_FALSE(m.cam->object().activeSelf());
  EXPECT_FLOAT_EQ(m.panel->get<PanelGroup>()->alpha, 1.f);

  m.enter();
  ASSERT_TRUE(m.workerRow().capcityBtn->click());
  ASSERT_TRUE(m.cam->object().activeSelf());
  m.station->object().setActive(false);
  EXPECT_FALSE(m.cam->object().activeSelf());
  EXPECT_FLOAT_EQ(m.panel->get<PanelGroup>()->alpha, 1.f);
  EXPECT_EQ(m.station->shotsRunning(), 0);
}

// Entering wires the shared tab buttons to this station; the player tab shows the player list
// refreshed; leaving closes both lists and unwires the tabs.
TEST(UpgradeStation, PanelAndTabs) {
  TempFolder dir;
  auto e = makeEngine(dir.path);
  Mall m(*e, 500, hired(), hired(), hired());
  EXPECT_EQ(m.station->playerUpgradeBtn, m.playerTab);
  EXPECT_EQ(m.station->CustomersUpgradeBtn, m.staffTab);
  EXPECT_FALSE(m.playerTab->click());  // panel closed
  m.enter();
  EXPECT_TRUE(m.panel->activeSelf());
  EXPECT_TRUE(m.staffList->activeSelf());
  m.players->player[0].info->currentSpeedLevel = 2;  // as another station might have sold it
  ASSERT_TRUE(m.playerTab->click());
  EXPECT_TRUE(m.playerList->activeSelf());
  EXPECT_FALSE(m.staffList->activeSelf());
  EXPECT_EQ(pips(m.playerRow().innerSpeedSlider), 2);
  EXPECT_FLOAT_EQ(m.motor->speedIncrease, m.player->speedLevels[2]);
  ASSERT_TRUE(m.staffTab->click());
  EXPECT_FALSE(m.playerList->activeSelf());
  EXPECT_TRUE(m.staffList->activeSelf());
  m.away();
  e->frames(2);
  EXPECT_FALSE(m.panel->activeSelf());
  EXPECT_FALSE(m.playerList->activeSelf());
  EXPECT_FALSE(m.staffList->activeSelf());
  EXPECT_TRUE(m.playerTab->onClick.empty());
  EXPECT_TRUE(m.staffTab->onClick.empty());
}

// The player's saved levels reach the character at the start of the scene, with the panel
// never opened; a saved record without availability shows no upgrade controls. The list has
// no way to unlock an entry, so its row never shows the unlock button.
TEST(PlayerUpgrades, LevelsRestoredAtStart) {
  TempFolder dir;
  {
    auto e = makeEngine(dir.path);
    SavingInfo saved;
    saved.info->push_back(info(kSpeedPrices, kCapacityPrices, true, 2, 3));
    ASSERT_TRUE(saving::save("/players.save", saved));
  }
  auto e = makeEngine(dir.path);
  Mall m(*e, 0, hired(), hired(), hired());
  EXPECT_FALSE(m.playerList->activeSelf());
  EXPECT_EQ(m.player->currentSpeed, 2);
  EXPECT_FLOAT_EQ(m.motor->speedIncrease, m.player->speedLevels[2]);
  EXPECT_EQ(m.player->currentCapacity, m.player->capacityLevels[3]);
  EXPECT_EQ(pips(m.playerRow().innerCapacitySlider), 3);

  auto e2 = makeEngine(dir.path);
  saving::save("/players.save", SavingInfo{{{info(kSpeedPrices, kCapacityPrices, false, 1, 1)}}});
  Mall m2(*e2, 0, hired(), hired(), hired());
  EXPECT_EQ(m2.player->currentCapacity, m2.player->capacityLevels[1]);
  EXPECT_FALSE(m2.playerRow().unlockPanel->activeSelf());
  for (PlayerUpgradeManager* list : {m.players, m2.players}) {
    Button* unlock = list->player[0].uiInfo->unlockBtn;
    unlock->object().setActive(true);  // as a designer might leave it
    list->playerUnlocked();
    EXPECT_FALSE(unlock->object().activeSelf());
  }
}

// Player levels: bought in order for their price, granted for a video, never past 4.
TEST(PlayerUpgrades, BoughtAndRewardedLevels) {
  TempFolder dir;
  auto e = makeEngine(dir.path);
  Videos videos;
  Mall m(*e, 1000, hired(), hired(), hired(0, 3));
  int pendingWhenAsked = 0;
  videos.onAsk = [&] { pendingWhenAsked += m.players->capacityReward; };
  m.enter();
  ASSERT_TRUE(m.playerTab->click());
  Upgradeinfo& r = m.playerRow();
  const int clicks = m.sounds->count("click");
  ASSERT_TRUE(r.speedBtn->click());
  EXPECT_EQ(m.gm->playerCoins, 900);
  EXPECT_EQ(m.sounds->count("click"), clicks + 1);
  EXPECT_EQ(m.sounds->count("upgrade"), 1);
  EXPECT_FLOAT_EQ(m.motor->speedIncrease, m.player->speedLevels[1]);
  EXPECT_EQ((*records::loadFile<SavingInfo>(dir.file("/players.save"))->info)[0]->currentSpeedLevel, 1);

  m.gm->RemovePlayerCash(900);
  EXPECT_EQ(storeStats(*e).spent,
            (std::map<Spending, long long>{{Spending::playerLevel, 100}, {Spending::other, 900}}));
  m.players->playerUnlocked();
  ASSERT_TRUE(r.capacityAdBtn->click());
  EXPECT_EQ(pendingWhenAsked, 1);
  videos.grant();
  EXPECT_EQ(m.player->currentCapacity, m.player->capacityLevels[4]);
  EXPECT_EQ(m.gm->playerCoins, 0);
  EXPECT_FALSE(shown(r.capcityBtn));
  EXPECT_FALSE(shown(r.capacityAdBtn));
  EXPECT_TRUE(shown(r.capacityMaxbtn));
  m.players->capacityReward = true;  // however it got there
  videos.grant();
  EXPECT_EQ(m.players->player[0].info->currentCapacityLevel, 4);

  // A video closed early is forgotten when the player leaves the station.
  ASSERT_TRUE(r.speedAdBtn->click());
  EXPECT_TRUE(m.players->speedReward);
  m.away();
  e->frames(2);
  EXPECT_FALSE(m.players->speedReward);
  videos.grant();
  EXPECT_EQ(m.players->player[0].info->currentSpeedLevel, 1);
}

TEST(PlayerUpgrades, ModelSwitch) {
  TempFolder dir;
  auto e = makeEngine(dir.path);
  Mall m(*e, 0, hired(), hired(), hired(),
         {{"malePlayer", "#male"},
          {"femalePlayer", "#female"},
          {"maleAvatar", "maleRig"},
          {"femaleAvatar", "femaleRig"},
          {"animator", "#player/Animator"}},
         {{"children", {{{"id", "male"}}, {{"id", "female"}}}}});
  SceneObject* male = m.obj("male");
  SceneObject* female = m.obj("female");
  ASSERT_EQ(male->parent(), m.playerObj);
  m.players->FemalePlayer();
  EXPECT_TRUE(female->activeSelf());
  EXPECT_FALSE(male->activeSelf());
  EXPECT_EQ(m.players->animator->avatar, "femaleRig");
  m.players->MalePlayer();
  EXPECT_EQ(m.sounds->count("click"), 2);
  EXPECT_TRUE(male->activeSelf());
  EXPECT_FALSE(female->activeSelf());
  EXPECT_EQ(m.players->animator->avatar, "maleRig");
}

// The rules of spending and being taught, checked after every frame of a watched run: each break
// below is one line of the check, naming what broke, and the scene holds them all beforehand.
TEST(ProgressRules, EachBreakIsOneLine) {
  struct Case {
    const char* what;
    std::function<void(Mall&, OnnerObjects&, TutorialManager&)> breakIt;
    const char* says;
  };
  auto paid = [](OnnerObjects& pad, int amount) { (*pad.cashInventory->Container.Items)[0]->amount = amount; };
  const Case cases[] = {
      {"wallet", [](Mall& m, OnnerObjects&, TutorialManager&) { m.gm->playerCoins = -1; },
       "wallet: -1 cash shown and 500 in its record, below nothing"},
      {"pad over its price", [&](Mall&, OnnerObjects& pad, TutorialManager&) { paid(pad, 1200); },
       "pad pad: 1200 paid in, outside 0..1000"},
      {"pad below nothing", [&](Mall&, OnnerObjects& pad, TutorialManager&) { paid(pad, -1); },
       "pad pad: -1 paid in, outside 0..1000"},
      {"station level", [](Mall& m, OnnerObjects&, TutorialManager&) { m.station->workers[0].info->currentSpeedLevel = 5; },
       "station station entry 0: speed level 5 outside 0..4"},
      {"player entry level",
       [](Mall& m, OnnerObjects&, TutorialManager&) { m.players->player[0].info->currentCapacityLevel = -1; },
       "player upgrades players entry 0: capacity level -1 outside 0..4"},
      {"worker level", [](Mall& m, OnnerObjects&, TutorialManager&) { m.worker->currentCapacityLevel = 5; },
       "worker worker: capacity level 5 outside 0..4"},
      {"worker pile",
       [](Mall& m, OnnerObjects&, TutorialManager&) {
         m.worker->pickedCapcity = 3;
         m.worker->pickedObjType = m.worker->workerType;
       },
       "worker worker: carries 3, outside 0..2"},
      {"worker's kind",
       [](Mall& m, OnnerObjects&, TutorialManager&) {
         m.worker->pickedCapcity = 1;
         m.worker->pickedObjType = StackTpye::pizza;
       },
       "worker worker: carries 1 pizza but stocks toys"},
      {"player level", [](Mall& m, OnnerObjects&, TutorialManager&) { m.player->currentSpeed = 5; },
       "player player: speed level 5 outside 0..4"},
      {"counter level", [](Mall& m, OnnerObjects&, TutorialManager&) { m.counter->currenttime = 5; },
       "counter counter: speed level 5 outside its 5 levels"},
      {"tutorial task", [](Mall&, OnnerObjects&, TutorialManager& t) { t.currentTutroialno = 3; },
       "tutorial tutorial: task 3 outside 0..2"},
  };
  for (const Case& c : cases) {
    LogCapture quiet;
    TempFolder dir;
    auto e = makeEngine(dir.path);
    json more = json::array({pad(*e, "pad", OnnerType::room, 1000, 400, 10), json::parse(R"({ "id": "tutorial",
        "components": [{ "type": "TutorialManager", "fields": {
            "savePath": "/tutorial.save", "tutorials": [{ "taskId": 1 }, { "taskId": 2 }] } }] })")});
    Mall m(*e, 500, hired(), locked(), hired(), json::object(), json::object(), std::move(more));
    OnnerObjects* pad = m.get<OnnerObjects>("pad");
    auto* tut = m.get<TutorialManager>("tutorial");
    ASSERT_TRUE(pad && tut);
    e->frames(2);
    ASSERT_TRUE(m.worker->object().activeInHierarchy());
    ASSERT_EQ(checkInvariants(*e), std::vector<std::string>{}) << c.what;
    c.breakIt(m, *pad, *tut);
    EXPECT_EQ(checkInvariants(*e), std::vector<std::string>{c.says}) << c.what;
  }
}

}  // namespace
}  // namespace sf::test
