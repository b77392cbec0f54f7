#include <gtest/gtest.h>

// Index: the lesson scene these tests play; a task's id, delay and the wallet it waits for; the
// end and its timers; the way finder; a completed or resumed tutorial, saved indexes and no
// file; every reporter; the reset.

#include <filesystem>

#include "platform/engine/log.h"
#include "platform/save/file_io.h"
#include "platform/services/follow_camera.h"
#include "platform/ui/widgets.h"
#include "progression/tutorial_manager.h"
#include "progression/upgrade_manager.h"
#include "progression/way_finder.h"
#include "state/data_clear.h"
#include "state/saving.h"
#include "store/object_container.h"
#include "tests/progression/progression_scene.h"

namespace sf::test {
namespace {

// Counts the activations of its object (how often a camera was switched on).
class Activations : public Component {
  SF_COMPONENT(Activations)
 public:
  int count = 0;
  void onActivated() override { ++count; }
};

struct Task {
  int id;
  float delay = 0;
  int price = 0;
  bool camera = true;
};

// The play scene with a tutorial: each task shows a hint, keeps a distraction hidden and has
// a camera target; the tutorial's camera, its completion view, the upgrade panel, the courier
// (an empty object the timer switches on) and the advert notice.
json lessonObjects(const std::vector<Task>& tasks, json tutorialFields, json extra) {
  json objects = json::parse(R"([
      { "id": "otherCam", "active": false, "components": [{ "type": "FollowCamera" }, { "type": "Activations" }] },
      { "id": "doneView", "active": false },
      { "id": "panel", "components": [{ "type": "PanelGroup", "fields": { "alpha": 0 } }] },
      { "id": "courier", "active": false },
      { "id": "adImage", "active": false }])");
  json list = json::array();
  for (size_t i = 0; i < tasks.size(); ++i) {
    const std::string n = std::to_string(i);
    objects.push_back({{"id", "hint" + n}, {"active", false}});
    objects.push_back({{"id", "distraction" + n}});
    objects.push_back({{"id", "target" + n}, {"position", {float(i) * 10, 0, 5}}});
    list.push_back({{"toOnObjs", {"#hint" + n}},
                    {"toOfObjs", {"#distraction" + n}},
                    {"priceOfTutorial", tasks[i].price},
                    {"taskId", tasks[i].id},
                    {"nexttaskOnnerTime", tasks[i].delay},
                    {"cameraeffect", tasks[i].camera},
                    {"targetofcam", "#target" + n}});
  }
  json f = {{"savePath", "/tutorial.save"},   {"gm", "#gm"},
            {"vcam", "#otherCam/FollowCamera"}, {"PizaTutCompleteCam", "#doneView"},
            {"upgrdationpanel", "#panel"},      {"tutorials", list}};
  f.update(tutorialFields);
  objects.push_back({{"id", "tutorial"}, {"components", {{{"type", "TutorialManager"}, {"fields", f}}}}});
  for (json& o : extra) objects.push_back(std::move(o));
  return objects;
}

struct Lesson : Play {
  TutorialManager* tut = nullptr;
  FollowCamera* cam = nullptr;
  Activations* shots = nullptr;
  SceneObject* doneView = nullptr;
  SceneObject* panel = nullptr;
  SceneObject* courier = nullptr;
  std::vector<SceneObject*> hints, distractions, targets;

  Lesson(Engine& engine, int walletAmount, const std::vector<Task>& tasks, json extra = json::array(),
         json tutorialFields = json::object(), json gmFields = json::object())
      : Play(engine, walletAmount, lessonObjects(tasks, std::move(tutorialFields), std::move(extra)),
             withLesson(std::move(gmFields)), json::object(), registryWith<Activations>()) {
    tut = get<TutorialManager>("tutorial");
    cam = get<FollowCamera>("otherCam");
    shots = get<Activations>("otherCam");
    doneView = obj("doneView");
    panel = obj("panel");
    courier = obj("courier");
    for (size_t i = 0; i < tasks.size(); ++i) {
      hints.push_back(obj("hint" + std::to_string(i)));
      distractions.push_back(obj("distraction" + std::to_string(i)));
      targets.push_back(obj("target" + std::to_string(i)));
    }
  }
  static json withLesson(json gmFields) {
    json f = {{"otherCam", "#otherCam"}, {"cashMan", "#courier"}, {"adImage", "#adImage"},
              {"tutorialManger", "#tutorial/TutorialManager"}};
    f.update(gmFields);
    return f;
  }

  // Which tasks' hints are shown.
  std::vector<bool> shown() const {
    std::vector<bool> v;
    for (auto* h : hints) v.push_back(h->activeSelf());
    return v;
  }
  Savingtutdata saved() const {
    return saving::load<Savingtutdata>("/tutorial.save").value_or(Savingtutdata{-99, false});
  }
};

void saveTutorial(int task, bool completed) {
  Savingtutdata d;
  d.tuttaskno = task;
  d.isCompleted = completed;
  ASSERT_TRUE(saving::save("/tutorial.save", d));
}

// A task shows its hint, hides its distraction (every frame it is current), films its target
// for 5 seconds; only its own id completes it, which hides the hint, gives the distraction
// back and starts the next task after the finished task's delay. A report after the end, or
// with any other id, changes nothing.
TEST(Tutorial, OnlyTheCurrentIdAdvancesAfterTheDelay) {
  TempFolder dir;
  auto e = makeEngine(dir.path);
  LogCapture log;
  Lesson l(*e, 0, {{7, 2.f}, {3, 0.5f, 0, false}, {9, 1.f}});
  EXPECT_TRUE(log.contains("start"));
  EXPECT_FALSE(log.contains("tutcomp"));
  EXPECT_EQ(l.shown(), (std::vector<bool>{true, false, false}));
  EXPECT_FALSE(l.distractions[0]->activeSelf());
  EXPECT_TRUE(l.cam->object().activeSelf());
  EXPECT_EQ(l.cam->follow, l.targets[0]);
  EXPECT_EQ(l.cam->lookAt, l.targets[0]);

  l.distractions[0]->setActive(true);  // something else shows it: the next frame hides it again
  e->frame(1.f / 60);
  EXPECT_FALSE(l.distractions[0]->activeSelf());

  for (int wrong : {3, 9, 0, -1}) l.tut->TutTaskComp(wrong);
  EXPECT_EQ(l.tut->currentTutroialno, 0);
  EXPECT_TRUE(l.hints[0]->activeSelf());

  e->runFor(5.1);
  EXPECT_FALSE(l.cam->object().activeSelf());  // the shot lasts 5 seconds

  l.tut->TutTaskComp(7);
  EXPECT_EQ(l.tut->currentTutroialno, 1);
  EXPECT_EQ(l.shown(), (std::vector<bool>{false, false, false}));
  EXPECT_TRUE(l.distractions[0]->activeSelf());
  l.tut->TutTaskComp(7);  // the same report again completes nothing
  EXPECT_EQ(l.tut->currentTutroialno, 1);
  e->runFor(1.9);
  EXPECT_FALSE(l.hints[1]->activeSelf());
  e->runFor(0.2);
  EXPECT_EQ(l.shown(), (std::vector<bool>{false, true, false}));
  EXPECT_FALSE(l.cam->object().activeSelf());  // this task has no camera shot
  EXPECT_EQ(l.shots->count, 1);

  l.tut->TutTaskComp(3);
  e->runFor(0.6);
  EXPECT_EQ(l.shown(), (std::vector<bool>{false, false, true}));
  EXPECT_EQ(l.shots->count, 2);
  l.tut->TutTaskComp(9);
  EXPECT_EQ(l.tut->currentTutroialno, 3);
  e->runFor(1.1);
  EXPECT_TRUE(l.tut->tutCompleted);
  for (int id : {7, 3, 9}) l.tut->TutTaskComp(id);
  EXPECT_EQ(l.tut->currentTutroialno, 3);
  EXPECT_EQ(l.shown(), (std::vector<bool>{false, false, false}));
}

// A task that costs more than the wallet holds waits, looking again once a second; cash that
// arrives in between shows it at the next look, not before.
TEST(Tutorial, WaitsForTheWalletCheckingEverySecond) {
  TempFolder dir;
  auto e = makeEngine(dir.path);
  Lesson l(*e, 400, {{1, 0, 1000}});
  EXPECT_FALSE(l.hints[0]->activeSelf());
  EXPECT_TRUE(l.tut->waitingForCash());
  EXPECT_FALSE(l.cam->object().activeSelf());
  e->runFor(2.3);
  EXPECT_FALSE(l.hints[0]->activeSelf());
  l.gm->AddPlayerCash(600);  // 1000 now, between two looks
  e->runFor(0.6);
  EXPECT_FALSE(l.hints[0]->activeSelf());
  e->runFor(0.2);
  EXPECT_TRUE(l.hints[0]->activeSelf());
  EXPECT_FALSE(l.tut->waitingForCash());
  EXPECT_EQ(l.shots->count, 1);
}

// A task reported while it still waits for cash is done all the same; its pending look at the
// wallet goes with it, so the next task starts once, after the delay, with one camera shot.
TEST(Tutorial, AReportWhileWaitingForCashStartsTheNextTaskOnce) {
  TempFolder dir;
  auto e = makeEngine(dir.path);
  Lesson l(*e, 0, {{1, 3.f, 500}, {2, 0, 0}});
  e->runFor(0.5);
  ASSERT_TRUE(l.tut->waitingForCash());
  l.tut->TutTaskComp(1);
  EXPECT_FALSE(l.tut->waitingForCash());
  e->runFor(2.9);
  EXPECT_FALSE(l.hints[1]->activeSelf());
  EXPECT_EQ(l.shots->count, 0);
  e->runFor(0.2);
  EXPECT_TRUE(l.hints[1]->activeSelf());
  e->runFor(5);
  EXPECT_EQ(l.shots->count, 1);
}

// Two tasks with one id: a second report during the first task's delay completes the second
// task at once; the next start waits for the second task's delay and happens once.
TEST(Tutorial, ATaskDoneDuringTheDelayTakesTheNextStartOver) {
  TempFolder dir;
  auto e = makeEngine(dir.path);
  Lesson l(*e, 0, {{5, 2.f}, {5, 3.f}, {6, 0}});
  l.tut->TutTaskComp(5);
  e->runFor(0.5);
  l.tut->TutTaskComp(5);
  EXPECT_EQ(l.tut->currentTutroialno, 2);
  e->runFor(2.3);  // the first task's delay is over
  EXPECT_FALSE(l.hints[2]->activeSelf());
  EXPECT_EQ(l.cam->follow, l.targets[0]);
  e->runFor(0.8);
  EXPECT_TRUE(l.hints[2]->activeSelf());
  EXPECT_EQ(l.cam->follow, l.targets[2]);
  EXPECT_EQ(l.saved().tuttaskno, 2);
}

// After the last task's delay the tutorial is complete and saved as such; 3 seconds later the
// completion view replaces the upgrade panel; 5 more and the view goes, the panel is opaque,
// the courier timer and the interstitial countdown run, and the tutorial switches itself off.
TEST(Tutorial, TheEndShowsTheViewThenStartsBothTimers) {
  TempFolder dir;
  auto e = makeEngine(dir.path, 4);
  Lesson l(*e, 0, {{1, 2.f}});
  l.tut->TutTaskComp(1);
  const double reported = e->now();
  e->runFor(1.95);
  EXPECT_FALSE(l.tut->tutCompleted);
  e->runFor(0.1);
  EXPECT_TRUE(l.tut->tutCompleted);
  EXPECT_TRUE(l.saved().isCompleted);
  EXPECT_EQ(l.saved().tuttaskno, 1);
  EXPECT_EQ(e->service<PreferenceStore>()->getInt("tutcomp"), 1);
  l.tut->TutorialComp();  // ends once: one courier timer, one countdown
  const double view = l.world.runUntil([&] { return l.doneView->activeSelf(); }, 10).value_or(-1);
  EXPECT_NEAR(view - reported, 2 + 3, 0.05);
  EXPECT_FALSE(l.panel->activeSelf());
  EXPECT_EQ(l.gm->randomTime(), 0);  // the countdown has not started
  const double off = l.world.runUntil([&] { return !l.tut->object().activeSelf(); }, 10).value_or(-1);
  EXPECT_NEAR(off - reported, 2 + 3 + 5, 0.05);
  EXPECT_FALSE(l.doneView->activeSelf());
  EXPECT_FLOAT_EQ(l.panel->get<PanelGroup>()->alpha, 1.f);
  EXPECT_GE(l.gm->randomTime(), 240);
  EXPECT_LT(l.gm->randomTime(), 400);
  EXPECT_EQ(l.gm->runningRoutines(), 2);
  const double came = l.world.runUntil([&] { return l.courier->activeSelf(); }, 300).value_or(-1);
  EXPECT_GE(came - off, 150 - 0.05);
  EXPECT_LT(came - off, 240);
}

// The way finder points to where the current task sends the player while the tutorial runs (its
// arrow in the world, else its camera's target), and after it to the cheapest pad of a kind that counts, with the HUD's line of the wallet against what is
// left to pay; a pad that opened, a kind not counted or the goal switched off is no goal.
TEST(WayFinder, TheTutorialsTargetThenTheCheapestPadToWorkTowards) {
  TempFolder dir;
  auto e = makeEngine(dir.path);
  json extra = json::array({pad(*e, "shopPad", OnnerType::room, 50000, 0, 60),
                            pad(*e, "shelfPad", OnnerType::stack, 60000, 0, 70),
                            pad(*e, "vendingPad", OnnerType::adVending, 10, 0, 80)});
  extra.push_back(json::parse(R"({ "id": "goalLine", "active": false, "children": [
      { "id": "goalText", "components": [{ "type": "Text" }] },
      { "id": "goalBar", "components": [{ "type": "Slider" }] }] })"));
  extra.push_back(json::parse(R"({ "id": "finder", "components": [{ "type": "WayFinder", "fields": {
      "goals": [{ "kind": "room", "name": "New shop" }, { "kind": "stack", "name": "New shelf" }],
      "goalLine": "#goalLine", "goalText": "#goalText/Text", "goalBar": "#goalBar/Slider" } }] })"));
  extra.push_back(json::parse(R"({ "id": "arrowOne", "active": false, "position": [12, 2, 5] })"));
  Lesson l(*e, 46000, {{1, 0.f}, {2, 0.f}}, extra);
  auto* finder = l.get<WayFinder>("finder");
  SceneObject* line = l.obj("goalLine");
  Text* said = l.get<Text>("goalText");
  for (SceneObject* hint : l.hints) hint->add<RectTransform>();  // a line on the screen, no place
  l.tut->tutorials[1].toOnObjs.push_back(l.obj("arrowOne"));     // an arrow in the world is
  e->frames(1);
  EXPECT_EQ(finder->heading, l.targets[0]) << "only a hint: the camera's target";
  EXPECT_EQ(finder->goal(), nullptr);
  EXPECT_FALSE(line->activeSelf()) << "no goal line during the tutorial";
  l.tut->TutTaskComp(1);
  e->frames(2);
  EXPECT_EQ(finder->heading, l.obj("arrowOne")) << "the next task's arrow";

  l.tut->TutTaskComp(2);
  e->frames(2);
  ASSERT_TRUE(l.tut->tutCompleted);
  ASSERT_EQ(finder->goal(), l.get<OnnerObjects>("shopPad")) << "the vending pad is cheaper but does not count";
  EXPECT_EQ(finder->heading, l.obj("shopPad"));
  EXPECT_TRUE(line->activeSelf());
  EXPECT_EQ(said->text, "New shop 46,000 / 50,000");
  EXPECT_NEAR(l.get<Slider>("goalBar")->value, 0.92f, 1e-4f);

  l.gm->AddPlayerCash(34000);
  stock(*e, "inventory/shopPad.json", 20000, "items/cash.json");  // paid into the pad
  e->frames(1);
  EXPECT_EQ(said->text, "New shop 30,000 / 30,000") << "the wallet counts up to what is left to pay";
  EXPECT_NEAR(l.get<Slider>("goalBar")->value, 1.f, 1e-4f);

  l.obj("shopPad")->setActive(false);  // it opened its shop
  e->frames(1);
  EXPECT_EQ(finder->goal(), l.get<OnnerObjects>("shelfPad"));
  EXPECT_EQ(said->text, "New shelf 60,000 / 60,000");

  finder->showGoal = false;
  e->frames(1);
  EXPECT_EQ(finder->goal(), nullptr);
  EXPECT_EQ(finder->heading, nullptr);
  EXPECT_FALSE(line->activeSelf());
}

// A tutorial completed in an earlier run never starts: its object is off at once, nothing of
// its tasks shows, reports change nothing, and both timers run from the start.
TEST(Tutorial, ACompletedTutorialNeverStartsAndBothTimersRunAtOnce) {
  TempFolder dir;
  auto e = makeEngine(dir.path, 9);
  saveTutorial(1, true);
  LogCapture log;
  Lesson l(*e, 5000, {{1}, {2}});
  EXPECT_TRUE(log.contains("tutcomp"));
  EXPECT_FALSE(log.contains("start"));
  EXPECT_FALSE(l.tut->object().activeSelf());
  EXPECT_TRUE(l.tut->tutCompleted);
  EXPECT_EQ(l.shown(), (std::vector<bool>{false, false}));
  EXPECT_FALSE(l.cam->object().activeSelf());
  EXPECT_GE(l.gm->randomTime(), 240);
  l.tut->TutTaskComp(2);
  EXPECT_EQ(l.shown(), (std::vector<bool>{false, false}));
  const double came = l.world.runUntil([&] { return l.courier->activeSelf(); }, 300).value_or(-1);
  EXPECT_GE(came, 150 - 0.05);
  EXPECT_LT(came, 240);
  EXPECT_EQ(l.saved().tuttaskno, 1);  // nothing rewritten
}

// A task is kept as done the moment it is reported: a player who quits during the delay that
// follows comes back to the next task (the pad that completed the last one is gone for good).
// Done with the last task, a quit before the end still ends the tutorial at the next start.
TEST(Tutorial, QuittingDuringADelayResumesAtTheNextTask) {
  TempFolder dir;
  {
    auto e = makeEngine(dir.path);
    Lesson l(*e, 0, {{1, 5.f}, {2, 5.f}});
    l.tut->TutTaskComp(1);
    e->runFor(1);
    EXPECT_EQ(l.saved().tuttaskno, 1);
  }
  {
    auto e = makeEngine(dir.path);
    LogCapture log;
    Lesson l(*e, 0, {{1, 5.f}, {2, 5.f}});
    EXPECT_TRUE(log.contains("start"));
    EXPECT_EQ(l.tut->currentTutroialno, 1);
    EXPECT_EQ(l.shown(), (std::vector<bool>{false, true}));
    l.tut->TutTaskComp(2);
    e->runFor(1);
  }
  auto e = makeEngine(dir.path);
  Lesson l(*e, 0, {{1, 5.f}, {2, 5.f}});
  EXPECT_TRUE(l.tut->tutCompleted);
  EXPECT_EQ(l.shown(), (std::vector<bool>{false, false}));
  e->runFor(8.1);
  EXPECT_FALSE(l.tut->object().activeSelf());
  EXPECT_GE(l.gm->randomTime(), 240);
  EXPECT_TRUE(l.saved().isCompleted);
}

// Where a saved, unfinished tutorial goes on: its task; the first for a negative index (with
// an error line); the end for an index at or past the number of tasks.
TEST(Tutorial, SavedIndexOutOfRangeStartsAtTheFirstOrEnds) {
  struct Case {
    int saved;
    std::vector<bool> shown;
    bool ends;
    int errors;
  } cases[] = {
      {1, {false, true, false}, false, 0},
      {-2, {true, false, false}, false, 1},
      {3, {false, false, false}, true, 0},
      {40, {false, false, false}, true, 0},
  };
  TempFolder dir;
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.saved);
    const std::string folder = dir.path + "/case" + std::to_string(n++);
    std::filesystem::create_directories(folder);
    auto e = makeEngine(folder);
    saveTutorial(c.saved, false);
    LogCapture log;
    Lesson l(*e, 0, {{1}, {2}, {3}});
    EXPECT_EQ(l.shown(), c.shown);
    EXPECT_EQ(int(log.errors().size()), c.errors);
    e->runFor(8.1);
    EXPECT_EQ(l.tut->tutCompleted, c.ends);
    EXPECT_EQ(!l.tut->object().activeSelf(), c.ends);
    EXPECT_EQ(l.gm->randomTime() > 0, c.ends);
    EXPECT_LE(l.tut->currentTutroialno, 3);
  }
}

// Without a save file the designer's starting state holds.
TEST(Tutorial, WithoutASaveFileTheDesignedStateHolds) {
  TempFolder dir;
  auto e = makeEngine(dir.path);
  Lesson l(*e, 0, {{1}, {2}}, json::array(), {{"savings", {{"tuttaskno", 1}, {"isCompleted", false}}}});
  EXPECT_EQ(l.shown(), (std::vector<bool>{false, true}));
  EXPECT_FALSE(save::fileExists(dir.file("/tutorial.save")));
}

// Each reporter reports its task when its link is set: the supply container on a pick, the
// shelf on stocking (a full one too), the cashier area when the player steps in, an unlock pad
// when it completes, the staff station when a worker is hired (and not when the wallet is
// short). An unlinked reporter reports nothing.
TEST(Tutorial, EveryReporterCompletesItsTask) {
  TempFolder dir;
  auto e = makeEngine(dir.path);
  // The full shelf (capacity 0) and the counter whose cashier area stands at x = -20.
  json reporters = json::parse(R"([
      { "id": "box", "template": "Container", "fields": { "ObjectContainer": { "tutTaskNo": 11 } } },
      { "id": "shelf", "template": "Shelf", "position": [30, 0, 20],
        "fields": { "InventoryStack": { "totalCapcity": 0, "tutTaskNo": 12 } } },
      { "id": "desk", "template": "Counter", "position": [-19.4, 0, 2.5], "params": { "room": null, "cash": null },
        "overrides": { "area": { "fields": { "PlayerAsAcashier": { "tutTaskNo": 13 } } } } },
      { "id": "room0" }, { "id": "room1", "active": false },
      { "id": "station", "components": [{ "type": "UpgradeManager", "fields": {
          "savePath": "/station.save", "tutTaskNo1": 15,
          "workers": [{ "toUpgrade": "customer", "unlockPrice": 5000 }] } }] }])");
  reporters.push_back(pad(*e, "pad", OnnerType::room, 100, 0, 10, {{"roomNoToUnlock", 1}, {"tutTaskId", 14}}));
  Lesson l(*e, 3000, {{11}, {12}, {13}, {14}, {15}}, reporters, json::object(),
           {{"roomManagers", {{{"room", "#room0"}, {"isAvailable", true}}, {{"room", "#room1"}}}}});
  auto* box = l.get<ObjectContainer>("box");
  auto* shelf = l.get<InventoryStack>("shelf");
  auto* cashier = l.get<PlayerAsAcashier>("desk.area");
  SceneObject* area = &cashier->object();
  ASSERT_NEAR(distance(area->position(), Vec3(-20, 0, 0)), 0, 1e-4);
  SceneObject* room = l.obj("room1");
  auto* pad = l.get<OnnerObjects>("pad");
  auto* station = l.get<UpgradeManager>("station");

  auto at = [&] { return l.tut->currentTutroialno; };
  // Unlinked, nobody reports.
  box->ObjectRemover();
  shelf->AddObject();
  l.stand(area);
  e->frames(3);
  l.away();
  e->frames(3);
  ASSERT_EQ(at(), 0);

  box->tutorialLink = shelf->tutorialLink = cashier->tutorialLink = true;
  pad->tutorialLink = station->tutorialLink = true;
  box->ObjectRemover();
  EXPECT_EQ(at(), 1);
  shelf->AddObject();
  EXPECT_EQ(at(), 2);
  EXPECT_EQ(shelf->capcityUsed, 0);
  l.stand(area);
  e->frames(3);
  EXPECT_EQ(at(), 3);
  l.stand(&pad->object());
  l.world.runUntil([&] { return !pad->object().activeSelf(); }, 5);
  EXPECT_TRUE(room->activeSelf());
  EXPECT_EQ(at(), 4);
  l.away();
  station->UnlockCustomer(0);  // 2900 in the wallet: short of 5000
  EXPECT_EQ(at(), 4);
  l.gm->AddPlayerCash(3000);
  station->UnlockCustomer(0);
  EXPECT_EQ(at(), 5);
  e->runFor(8.5);
  EXPECT_TRUE(l.saved().isCompleted);
}

// The reset deletes the tutorial's file after the game manager's, and lists it after it.
TEST(Tutorial, TheResetClearsTheTutorialAfterTheGameManager) {
  TempFolder dir;
  auto e = makeEngine(dir.path);
  Lesson l(*e, 0, {{1}, {2}}, json::parse(R"([{ "id": "reset", "active": false, "components": [
      { "type": "DataClear", "fields": { "gm": "#gm", "tutmanager": "#tutorial" } }] }])"));
  SceneObject* resetObj = l.obj("reset");
  Handle<DataClear> reset = l.get<DataClear>("reset");
  const std::string gmPath = l.gm->savePath;
  l.tut->TutTaskComp(1);
  l.gm->Save();
  e->frames(2);
  ASSERT_TRUE(save::fileExists(dir.file("/tutorial.save")));
  LogCapture log;
  resetObj->setActive(true);
  // Switched on in play, the reset starts the scene again once it has cleared: what it cleared
  // is read at the end of that frame, after its own work and before the scene goes.
  std::vector<std::string> cleared;
  const int watch = e->addFrameObserver([&] {
    if (reset) reset->atFrameEnd([&] { cleared = reset->savePaths; });
  });
  e->frame(1.f / 60);
  e->removeFrameObserver(watch);
  // The two it names first, in the Part's order, then the other saving objects the scene
  // loaded (its wallet and the player's items).
  EXPECT_EQ(cleared, (std::vector<std::string>{gmPath, "/tutorial.save", "/wallet.save", "/player_items.save"}));
  EXPECT_FALSE(reset) << "the scene started again";
  EXPECT_FALSE(save::fileExists(dir.file("/tutorial.save")));
  EXPECT_FALSE(save::fileExists(dir.file(gmPath)));
  // Each owner's own deletion of the two files there were, then the final pass over the paths.
  EXPECT_EQ(log.count("File Deleted"), 2 + 4);
}

}  // namespace
}  // namespace sf::test
