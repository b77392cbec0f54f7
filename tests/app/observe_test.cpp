// Looking at a run from outside: script commands that call operations and write the state,
// and what the state dump shows of the platform's services.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>

#include "app/runner.h"
#include "app/script.h"
#include "platform/data/dump.h"
#include "platform/data/loader.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "state/game_manager.h"
#include "store/room_manager.h"
#include "tests/support/status.h"
#include "tests/support/fixture.h"

using namespace sf;
using nlohmann::json;

namespace {

struct Observe : ::testing::Test {
  std::string dir = (std::filesystem::temp_directory_path() / ("sf-observe-" + std::to_string(::getpid()))).string();
  // Declared before the engine, so it is capturing before the engine is built and until after it
  // is destroyed. Tests that check log lines open a capture of their own.
  LogCapture quiet;  // the game's own lines
  Engine e;
  void SetUp() override {
    // Saves left in a folder of the same name would otherwise become the starting state of this
    // test.
    sf::test::removeFolder(dir);
    // A fatal failure in SetUp keeps the test body from running, so the tests can rely on a loaded
    // scene.
    ASSERT_TRUE(succeeded(setUpGame(e, {SHOPFLOOR_ASSETS, dir})));
    ASSERT_TRUE(succeeded(e.loadScene("Gameplay")));
  }
  void TearDown() override { sf::test::removeFolder(dir); }

  // Runs the script's commands (each finishes at once) within one frame.
  void run(InputScript& s, const std::string& text) {
    ASSERT_TRUE(succeeded(s.parse(text, "s.txt")));
    s.attach(e);
    e.frame(1.f / 60);
    ASSERT_TRUE(s.finished());
  }
  bool runUntil(const std::function<bool()>& done, double seconds) {
    for (const double until = e.now() + seconds; !done() && e.now() < until;) e.frame(1.f / 60);
    return done();
  }
  const json* object(const json& dump, const std::string& key) {
    for (const json& o : dump["objects"])
      if (o["key"] == key) return &o;
    return nullptr;
  }
  const json* component(const json& dump, const std::string& key, const std::string& type) {
    if (const json* o = object(dump, key))
      for (const json& c : (*o)["components"])
        if (c["type"] == type) return &c;
    return nullptr;
  }
};

TEST_F(Observe, ScriptsCallBoundOperationsWithTheirArguments) {
  LogCapture log;
  auto* room = e.scene()->findByKey("mall")->get<RoomManager>();
  ASSERT_TRUE(room && GameManager::instance);
  // Taken before the script runs, so the checks below measure the change and do not depend on what
  // a new game starts with.
  const int unlocked = room->currentStackUnlockedNo, coins = GameManager::instance->playerCoins;
  InputScript s;
  run(s,
      "call mall StackUnlocked 0 0\n"  // two arguments, in their order
      "call mall/RoomManager StackUnlocked 0 9\n"
      "call gm AddPlayerCash 500\n"
      "call mall Save\n");
  // The first shelf of the shipped mall is open from the start: the call reaches the room, which says so.
  EXPECT_EQ(room->currentStackUnlockedNo, unlocked);
  EXPECT_TRUE(log.contains("Room mall: shelf 0 of section 0 is open already"));
  // This line proves the argument order: swapped, the call would have asked for shelf 0 of section
  // 9. The `0 0` call reads the same both ways.
  EXPECT_TRUE(log.contains("Room mall: section 0 has no shelf 9"));
  EXPECT_EQ(GameManager::instance->playerCoins, coins + 500);

  // Each mistake is one error line naming the script's line; nothing is called.
  log.clear();
  InputScript bad;
  // These mistakes parse without error and show up only when the commands run. run() also requires
  // the script to finish, so a failed command must not stop the ones after it.
  run(bad,
      "call nobody Save\n"
      "call mall Fly\n"
      "call mall StackUnlocked 0\n"
      "call mall StackUnlocked 0 one\n"
      "call gm AddPlayerCash 2.5\n"
      "call mall/GameManager Save\n");
  // The whole list is compared, so an extra or repeated error line fails too. `2.5` is refused,
  // not cut to 2, and naming a component narrows the lookup: `Save` is found on `mall` but not
  // through `mall/GameManager`.
  EXPECT_EQ(log.errors(), (std::vector<std::string>{
                              "s.txt:1: no object 'nobody'",
                              "s.txt:2: no operation 'Fly' on 'mall'",
                              "s.txt:3: 'StackUnlocked' takes 2 arguments: int, int, not 1",
                              "s.txt:4: argument 2 of 'StackUnlocked' must be int, not 'one'",
                              "s.txt:5: argument 1 of 'AddPlayerCash' must be int, not '2.5'",
                              "s.txt:6: no operation 'Save' on 'mall/GameManager'",
                          }));
  EXPECT_EQ(room->currentStackUnlockedNo, unlocked);
  EXPECT_EQ(GameManager::instance->playerCoins, coins + 500);
  InputScript unparsed;
  // A command with too few words is refused by parse() itself, so the message comes back as its
  // error and not as a log line.
  EXPECT_EQ(unparsed.parse("call mall", "s.txt").error().message(),
            "s.txt:1: 'call' takes an object id, an operation and its arguments");
  EXPECT_EQ(unparsed.parse("dump", "s.txt").error().message(), "s.txt:1: 'dump' takes a file name");
}

// An operation of several arguments is for code and scripts; a designer's handler, which
// passes one at most, is refused with a clear error.
TEST_F(Observe, HandlersRefuseOperationsOfSeveralArguments) {
  auto* room = e.scene()->findByKey("mall")->get<RoomManager>();
  // The refusal is checked twice: here directly at the registry, and below through a button
  // handler in a scene file, where the message has to reach the caller of loadScene.
  EXPECT_EQ(Registry::global().bind(*room, "StackUnlocked", OpArg{1}).error().message(),
            "operation \"StackUnlocked\" takes 2 arguments");
  // This folder lies beside `dir`, not inside it, so TearDown does not remove it; the test does so
  // itself before its last check.
  const std::string assets = dir + "-assets";
  std::filesystem::create_directories(assets + "/scenes");
  std::ofstream(assets + "/scenes/T.json") << R"({"objects": [{"id": "r", "components": [{"type": "RoomManager"}]},
    {"components": [{"type": "Button", "fields": {"onClick": [{"target": "#r/RoomManager", "op": "StackUnlocked", "arg": 1}]}}]}]})";
  Engine other;
  registerSceneFiles(other, assets);
  LogCapture quiet;
  const std::string why = other.loadScene("T").error().message();
  std::filesystem::remove_all(assets);
  EXPECT_NE(why.find("operation \"StackUnlocked\" takes 2 arguments; a handler passes one at most"), std::string::npos) << why;
}

TEST_F(Observe, TheDumpShowsRotationsAnimationSoundEffectsAndHaptics) {
  const std::string file = dir + "/mid.json";
  InputScript s;
  // The dump comes last, so it shows what the three commands before it did within the same frame.
  run(s,
      "call player Vibrate\n"
      "call mall.left.counter/AudioSource playOneShot coin\n"
      "call player.playerCash play\n"
      "dump " + file + "\n");
  ASSERT_TRUE(std::filesystem::exists(file)) << "the script's dump was not written";
  const json d = json::parse(std::ifstream(file));
  // Loading the scene in SetUp counts no frame; the one driven by run() is the first.
  EXPECT_EQ(d["frame"], 1);

  const json* player = object(d, "player");
  ASSERT_TRUE(player);
  const Quat q = e.scene()->findByKey("player")->rotation();
  // No frame has run since the dump, so the live rotation must equal the written one exactly, in
  // the order x, y, z, w.
  EXPECT_EQ((*player)["rotation"], (json{q.x, q.y, q.z, q.w}));
  EXPECT_EQ((*player)["euler"].size(), 3u);

  const json* anim = component(d, "player", "Animator");
  ASSERT_TRUE(anim && anim->contains("state")) << "no animator state";
  EXPECT_TRUE((*anim)["state"]["floats"].contains("Forward")) << (*anim)["state"];
  EXPECT_TRUE((*anim)["state"].contains("triggerCounts"));

  const json* audio = component(d, "mall.left.counter", "AudioSource");
  ASSERT_TRUE(audio);
  EXPECT_EQ((*audio)["state"]["playing"], true);
  // A one-shot sound makes the source count as playing but has its own counter, so `plays` stays
  // at 0.
  EXPECT_EQ((*audio)["state"]["oneShots"], 1);
  EXPECT_EQ((*audio)["state"]["plays"], 0);

  const json* fx = component(d, "player.playerCash", "ParticleEffect");
  ASSERT_TRUE(fx);
  EXPECT_EQ((*fx)["state"]["playing"], true);
  EXPECT_EQ((*fx)["state"]["plays"], 1);

  EXPECT_EQ(d["haptics"]["pulses"], 1);
  // 0.25 has an exact binary form, so comparing for equality is sound here.
  EXPECT_EQ(d["haptics"]["last"]["intensity"], 0.25f);

  // The dump at the end of a run has the same shape.
  const json end = dumpState(e);
  // This dump is taken straight from the engine, without the script's file. Nothing has run in
  // between, so the count is still the one pulse from the script.
  EXPECT_EQ(end["haptics"]["pulses"], 1);
  EXPECT_GE(end["frame"].get<int>(), 1);
  EXPECT_TRUE(component(end, "player", "Animator")->contains("state"));
}

}  // namespace

#include "carriers/player.h"
#include "platform/services/input.h"
#include "presentation/display_inventory.h"

namespace {

std::string at(const SceneObject* o) {
  const Vec3 p = o->position();  // a screen widget's place is in the canvas's units
  return fmt::format("{} {}", p.x, p.y);
}

// A script works the screen as a finger does: a press and release on a button clicks it, a
// drag in the carried-goods grid moves goods between slots and off it throws one away, a drag
// that starts on no widget steers the player for as long as it lasts; the services a player
// hears and sees are written down.
TEST_F(Observe, ScriptsPressDragAndSteerAsAFingerDoes) {
  Player* p = Player::instance;
  ASSERT_NE(p, nullptr);
  p->pickedObjType = p->previousPickedType = StackTpye::toys;
  p->pickedCapcity = 3;
  for (int i = 0; i < 3; ++i) p->pickedobjs[size_t(i)]->setActive(true);
  // The consent form takes every press until it is answered, as it does on a phone.
  InputScript consent;
  ASSERT_TRUE(succeeded(consent.parse("consent accept\n", "s.txt")));
  consent.attach(e);
  ASSERT_TRUE(runUntil([&] { return consent.finished(); }, 30));
  SceneObject* panel = e.scene()->findByKey("inventoryPanel");
  InputScript open;
  ASSERT_TRUE(succeeded(open.parse(fmt::format("pointer down {0}\nwait 0.1\npointer up\nwait 0.2\n",
                                               at(e.scene()->findByKey("bagButton"))), "s.txt")));
  open.attach(e);
  e.runFor(0.5);
  ASSERT_TRUE(panel->activeSelf()) << "the bag button was not clicked";
  auto* grid = panel->get<DisplayInventory>();
  ASSERT_GE(grid->itemsDisplayed.size(), 2u);

  SceneObject* first = grid->itemsDisplayed[0].first;
  SceneObject* second = grid->itemsDisplayed[1].first;
  InputScript moveGoods;
  ASSERT_TRUE(succeeded(moveGoods.parse(fmt::format("drag {} {} 0.3\nwait 0.1\ndrag {} 40 40 0.3\nwait 0.1\n"
                                                    "pointer down {}\npointer up\nwait 0.1\n",
                                                    at(first), at(second), at(second),
                                                    at(e.scene()->findByKey("inventoryClose"))),
                                        "s.txt")));
  moveGoods.attach(e);
  e.runFor(1.5);
  EXPECT_TRUE(moveGoods.finished());
  EXPECT_EQ(grid->itemsDisplayed[1].second->amount, 2) << "moved to the second slot, then one thrown away";
  EXPECT_EQ(p->pickedCapcity, 2) << "one unit thrown away off the grid";
  EXPECT_FALSE(panel->activeSelf()) << "the close button was not clicked";

  const Vec3 from = p->object().position();
  const std::string services = dir + "/services.json";
  InputScript steer;
  ASSERT_TRUE(succeeded(steer.parse("drag 540 900 540 1300 1\nwait 1\npointer down 540 900\npointer 940 900\n"
                                    "wait 0.5\nservices " + services + "\npointer up\n",
                                    "s.txt")));
  steer.attach(e);
  e.runFor(1.05);
  const Vec3 walked = p->object().position() - from;
  EXPECT_GT(walked.z, 2.f) << "a drag up the screen walks forward";
  EXPECT_LT(std::fabs(walked.x), 0.3f);
  e.runFor(0.4);
  EXPECT_EQ(e.service<Input>()->moveAxis(), Vec2(0.f)) << "letting go stops";
  const Vec3 before = p->object().position();
  EXPECT_TRUE(runUntil([&] { return steer.finished(); }, 5));
  EXPECT_GT(p->object().position().x - before.x, 1.f) << "held to the right, it walks right";
  EXPECT_EQ(e.service<Input>()->moveAxis(), Vec2(0.f));

  std::ifstream in(services);
  const json heard = json::parse(in);
  EXPECT_EQ(heard["quality"]["name"], "Medium");
  EXPECT_FLOAT_EQ(heard["sound"]["masterVolume"].get<float>(), 1.f);
  EXPECT_TRUE(heard["toasts"].contains("latest"));
  EXPECT_EQ(heard["addresses"]["count"], 0);
  EXPECT_TRUE(heard.contains("ads")) << heard.dump();
  EXPECT_TRUE(heard["popups"].contains("textsShown"));
  EXPECT_GT(heard["time"].get<double>(), 0.0);
}

}  // namespace
