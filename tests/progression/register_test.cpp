/*
 * Loads scenes from JSON text and checks what the loader made of them. One scene sets the
 * progression components' fields and references, one holds a reference of the wrong kind, and one
 * is played through from the first lesson to the courier's payment. The first two are written
 * inline; the last is read from Lesson.json and loaded twice over one temporary folder, so that
 * the second run starts from the saves of the first.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "carriers/worker.h"
#include "platform/data/loader.h"
#include "platform/data/registry.h"
#include "platform/engine/log.h"
#include "platform/ui/widgets.h"
#include "progression/onner_objects.h"
#include "progression/cash_man.h"
#include "progression/player_upgrade_manager.h"
#include "progression/tutorial_manager.h"
#include "progression/upgrade_manager.h"
#include "state/data_clear.h"
#include "state/saving.h"
#include "store/object_container.h"
#include "store/room_manager.h"
#include "tests/progression/progression_scene.h"
#include "tests/support/fixture.h"

namespace sf::test {
namespace {

// The load's error, or "" when the scene loads.
std::string loadError(Engine& e, const std::string& text) {
  // The World constructor does the loading, so a bad scene throws here. Only std::runtime_error
  // becomes a result; an exception of another type leaves the function and fails the calling test.
  try {
    World w(e, text);
  } catch (const std::runtime_error& x) {
    return x.what();
  }
  return "";
}

// The folder macro is a string literal joined to the file name at compile time. A file that can't
// be opened gives an empty string here, with no error of its own.
std::string lesson() {
  std::ifstream in(SF_PROGRESSION_FIXTURES "/Lesson.json");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Designers set up pads, workers, stations and the player upgrades in scene files, by the
// fields' own names; references land on the objects named.
TEST(ProgressionFiles, DesignerFilesSetEveryNewType) {
  TempFolder dir;
  auto e = makeEngine(dir.path);
  LogCapture quiet;
  // References may point forward, as the room's do to the box and worker below it, and to inactive
  // objects. "#worker/Worker" names the component, while a bare "#worker" leaves the choice to the
  // field's type. The reset is inactive because switching a DataClear on sets off its clearing.
  World w(*e, R"({"objects": [
    {"id": "gm", "components": [{"type": "GameManager", "fields": {"savePath": "/gm.save"}}]},
    {"id": "room", "components": [{"type": "RoomManager", "fields": {"savePath": "/room.save",
      "rooms": [{"theseStackContains": "pizza", "worker": "#worker/Worker", "containerPos": ["#box"]}]}}]},
    {"id": "box"},
    {"id": "worker", "active": false, "components": [{"type": "Worker", "fields": {
      "workerType": "pizza", "roomManager": "#room", "CapacityLevels": [2, 3, 4, 5, 6],
      "speedLevels": [1, 2, 3, 4, 5], "pickTime": 0.2, "dropTime": 0.3, "pickedobjs": ["#carried"]}}],
      "children": [{"id": "carried", "active": false}]},
    {"id": "pad", "components": [{"type": "OnnerObjects", "fields": {
      "typeOfObj": "counter", "room": "#room", "roomNo": 0, "allCashierUnlocks": true, "price": 750,
      "priceSlider": "#bar", "remaintext": "#label", "playerLerpPos": "#box", "tutorialLink": true, "tutTaskId": 4}}]},
    {"id": "bar", "components": [{"type": "Slider"}]},
    {"id": "label", "components": [{"type": "Text"}]},
    {"id": "row", "components": [{"type": "Upgradeinfo", "fields": {
      "unlockBtn": "#unlock", "speedBtn": "#speed", "speedPrice": "#label", "innerSpeedSlider": ["#pip"]}}]},
    {"id": "unlock", "components": [{"type": "Button"}]},
    {"id": "speed", "components": [{"type": "Button"}]},
    {"id": "pip"},
    {"id": "station", "components": [{"type": "UpgradeManager", "fields": {
      "savePath": "/station.save", "tutorialLink": true, "tutTaskNo1": 2,
      "workers": [{"toUpgrade": "customer", "worker": "#worker", "uiInfo": "#row", "unlockPrice": 900,
                   "info": {"priceSpeed": [1, 2, 3, 4], "CurrentCapacityPrice": [5, 6, 7, 8]}},
                  {"toUpgrade": "cashdesk", "unlockPrice": 300}]}}]},
    {"id": "players", "components": [{"type": "PlayerUpgradeManager", "fields": {
      "savePath": "/players.save", "maleAvatar": "m", "femaleAvatar": "f",
      "player": [{"info": {"isAvailaible": true, "priceSpeed": [1, 2, 3, 4]}}]}}]},
    {"id": "reset", "active": false, "components": [{"type": "DataClear", "fields": {
      "gm": "#gm", "upgrades": ["#station"], "playerUpgrade": "#players", "roomManagers": ["#room"]}}]}
  ]})");
  Scene& s = w.scene();
  auto* room = s.findByKey("room")->get<RoomManager>();
  auto* worker = s.findByKey("worker")->get<Worker>();
  // The section keeps its worker as a SectionWorker, so the Worker is cast to that base before the
  // pointers are compared.
  EXPECT_EQ(room->rooms[0].worker.get(), static_cast<SectionWorker*>(worker));
  EXPECT_EQ(worker->roomManager, room);
  EXPECT_EQ(worker->pickedobjs.size(), 1u);
  EXPECT_FLOAT_EQ(worker->dropTime, 0.3f);
  auto* pad = s.findByKey("pad")->get<OnnerObjects>();
  EXPECT_EQ(pad->typeOfObj, OnnerType::counter);
  EXPECT_EQ(pad->room, room);
  EXPECT_TRUE(pad->allCashierUnlocks);
  EXPECT_EQ(pad->price, 750);
  EXPECT_EQ(pad->tutTaskId, 4);
  auto* station = s.findByKey("station")->get<UpgradeManager>();
  // An ASSERT, because the lines below index both rows. The second row gives only its kind and
  // price, which shows that a row may leave out worker, uiInfo and info.
  ASSERT_EQ(station->workers.size(), 2u);
  EXPECT_EQ(station->workers[0].worker, worker);
  EXPECT_EQ(station->workers[0].unlockPrice, 900);
  EXPECT_EQ(*station->workers[0].info->CurrentCapacityPrice, (std::vector<int>{5, 6, 7, 8}));
  EXPECT_EQ(station->workers[1].toUpgrade, Upgradeable::cashdesk);
  EXPECT_EQ(station->tutTaskNo1, 2);
  // Two references are followed here: the station's row leads to the Upgradeinfo on "row", whose
  // speedBtn leads to the Button on "speed".
  EXPECT_EQ(station->workers[0].uiInfo->speedBtn, s.findByKey("speed")->get<Button>());
  auto* players = s.findByKey("players")->get<PlayerUpgradeManager>();
  EXPECT_EQ(players->femaleAvatar, "f");
  EXPECT_TRUE(players->player[0].info->isAvailaible);
  auto* reset = s.findByKey("reset")->get<DataClear>();
  ASSERT_EQ(reset->upgrades.size(), 1u);
  // The reset holds owners of different classes through their common base, SavingBehaviour, so the
  // station and the player upgrades are both compared as that type.
  EXPECT_EQ(reset->upgrades[0].get(), static_cast<SavingBehaviour*>(station));
  EXPECT_EQ(reset->playerUpgrade.get(), static_cast<SavingBehaviour*>(players));
}

// A section's worker must be a worker: anything else stops the load with one line.
TEST(ProgressionFiles, ASectionWorkerThatIsNoWorkerStopsTheLoad) {
  TempFolder dir;
  auto e = makeEngine(dir.path);
  // The object "bar" exists but carries a Slider, so the load fails on the missing component and
  // not on an unknown id.
  const std::string err = loadError(*e, R"({"objects": [
    {"id": "room", "components": [{"type": "RoomManager", "fields": {"rooms": [{"worker": "#bar"}]}}]},
    {"id": "bar", "components": [{"type": "Slider"}]}
  ]})");
  // The message gives the JSON path with indexes counted from zero, then the object's id.
  // Searching for this part leaves the text around it free to change.
  EXPECT_NE(err.find("$.objects[0].components[0].fields.rooms[0].worker: object \"bar\" has no Worker component"),
            std::string::npos)
      << err;
}


// The tutorial and the courier as a designer file sets them up: the first run is taught (a
// pick at the box, then a step behind the desk), the courier comes after and pays for a video
// watched through its panel's yes button; the next run is not taught again.
TEST(ProgressionFiles, TutorialAndCourierFromADesignerFile) {
  // The folder and the video hook are declared outside the block so that they outlive both
  // engines: the folder carries the saves from the first run to the second.
  TempFolder dir;
  Videos videos;
  {
    auto e = makeEngine(dir.path, 2);
    // The capture has to exist before the World, since the tutorial logs "start" while the scene
    // loads.
    LogCapture log;
    World w(*e, lesson(), "Lesson");
    Scene& s = w.scene();
    auto* tut = s.findByKey("tutorial")->get<TutorialManager>();
    auto* gm = s.findByKey("gm")->get<GameManager>();
    auto* courier = s.findByKey("courier")->get<CashMan>();
    EXPECT_EQ(gm->tutorialManger.get(), static_cast<TutorialLink*>(tut));
    EXPECT_EQ(TutorialManager::instance, tut);
    ASSERT_EQ(tut->tutorials.size(), 2u);
    EXPECT_EQ(tut->tutorials[1].priceOfTutorial, 2000);
    EXPECT_FALSE(tut->tutorials[1].cameraeffect);
    EXPECT_EQ(courier->pos[0].positions[0].get(), s.findByKey("spot"));
    EXPECT_FLOAT_EQ(courier->waitingTime, 90.f);
    EXPECT_TRUE(log.contains("start"));
    EXPECT_TRUE(s.findByKey("arrowBox")->activeSelf());
    EXPECT_TRUE(s.findByKey("cam")->activeSelf());

    // The pick reports to the tutorial within this call, so the arrow is already off before a
    // frame has run. The next arrow waits for the finished task's delay.
    s.findByKey("box")->get<ObjectContainer>()->ObjectRemover();
    EXPECT_FALSE(s.findByKey("arrowBox")->activeSelf());
    e->runFor(1.1);
    EXPECT_TRUE(s.findByKey("arrowDesk")->activeSelf());
    SceneObject* player = s.findByKey("player");
    player->setPosition(s.findByKey("desk.area")->position());
    // The ending takes 3 seconds until the completion view and 5 more until the tutorial switches
    // itself off. Nine seconds leave 1 for noticing the player and for the last task's delay.
    e->runFor(9);
    EXPECT_FALSE(tut->object().activeSelf());
    EXPECT_TRUE(saving::load<Savingtutdata>("/tutorial.save")->isCompleted);

    player->setPosition({0, 0, -30});
    // The courier's timer starts when the tutorial ends and takes between 150 and 240 seconds, so
    // a limit of 300 covers the longest wait.
    ASSERT_TRUE(w.runUntil([&] { return courier->startTime; }, 300));
    player->setPosition(courier->object().position());
    e->frames(3);
    ASSERT_TRUE(s.findByKey("videoPanel")->activeSelf());
    EXPECT_EQ(s.findByKey("offer")->get<Text>()->text, "Watch video add to get 750 Cash.");
    // Read after the panel has opened, so the difference below is the reward alone. The click only
    // asks for the video; the 750 is paid when the reward is granted.
    const int before = gm->playerCoins;
    EXPECT_TRUE(s.findByKey("yes")->get<Button>()->click());
    EXPECT_EQ(videos.asked, 1);
    videos.grant();
    EXPECT_EQ(gm->playerCoins, before + 750);
  }
  // A new engine over the same folder stands for the next start of the game. It finds the tutorial
  // saved as completed, so "tutcomp" is logged in place of "start" and no arrow shows.
  auto e = makeEngine(dir.path, 2);
  LogCapture log;
  World w(*e, lesson(), "Lesson");
  EXPECT_TRUE(log.contains("tutcomp"));
  EXPECT_FALSE(log.contains("start"));
  EXPECT_FALSE(e->scene()->findByKey("tutorial")->activeSelf());
  EXPECT_FALSE(e->scene()->findByKey("arrowBox")->activeSelf());
}

}  // namespace
}  // namespace sf::test
