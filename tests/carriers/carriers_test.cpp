#include <gtest/gtest.h>

// Index: the scene of a player and its containers and shelves (CarrierTest); pacing of picks
// and drops and their sounds; shelves that refuse; the pile's look by kind; a change of kind;
// level tables; the pull towards a point; ground items and the player's record.

#include <algorithm>
#include <filesystem>
#include <functional>

#include "carriers/player.h"
#include "platform/engine/log.h"
#include "platform/render/mesh.h"
#include "platform/services/animator.h"
#include "platform/services/character_motor.h"
#include "platform/services/device.h"
#include "platform/services/input.h"
#include "state/goods.h"
#include "state/inventory.h"
#include "state/records/records.h"
#include "store/inventory_stack.h"
#include "store/object_container.h"
#include "tests/support/fixture.h"
#include "tests/support/store_scene.h"

namespace sf::test {
namespace {

// Applies the player's speed level in its own first activation, which comes before the
// player's because it stands first in the scene: as the upgrade list applies a saved level.
class EarlyLevel : public Component {
  SF_COMPONENT(EarlyLevel)
 public:
  bool motorFoundBefore = true;
  void onFirstActivated() override {
    motorFoundBefore = Player::instance->character != nullptr;
    Player::instance->SpeedSetter();
  }
};

// The shipped player character, with containers and shelves of the shipped templates placed
// 10 m apart along x per test; the test drives its motor itself.
class CarrierTest : public ::testing::Test {
 protected:
  TempFolder tmp;
  std::unique_ptr<Engine> e = makeEngine(tmp.path);
  std::shared_ptr<RecordingHaptics> haptics = std::make_shared<RecordingHaptics>();
  json scene = json::array();
  std::unique_ptr<World> w;
  Player* p = nullptr;
  SceneObject* po = nullptr;
  CharacterMotor* motor = nullptr;
  float x_ = 0;  // where the next container or shelf goes

  void SetUp() override {
    e->setService<Haptics>(haptics);
    scene = json::array({player({0, 0, 0}, {{"fields", {{"CharacterMotor", {{"readInput", false}}}}}})});
  }

  // A container of `kind`; its key.
  std::string container(StackTpye kind) {
    const std::string id = "box" + std::to_string(int(x_));
    scene.push_back(place("Container", id, {{"position", {x_ += 10, 0, 0}}, {"params", {{"kind", enumName(kind)}}}}));
    return id;
  }
  // A shelf of `kind` holding at most `capacity` (-1: as shipped); its key.
  std::string shelf(StackTpye kind, int capacity = -1) {
    const std::string id = "shelf" + std::to_string(int(x_));
    json s = place("Shelf", id, {{"position", {x_ += 10, 0, 0}}, {"params", {{"kind", enumName(kind)}}}});
    if (capacity >= 0) s["fields"]["InventoryStack"]["totalCapcity"] = capacity;
    scene.push_back(s);
    return id;
  }
  // Loads what the test has placed.
  void start() {
    w = std::make_unique<World>(*e, scene.dump(), "Test", registryWith<EarlyLevel>());
    p = w->get<Player>("player");
    po = &p->object();
    motor = w->get<CharacterMotor>("player");
  }
  ObjectContainer* boxAt(const std::string& key) const { return w->get<ObjectContainer>(key); }
  InventoryStack* shelfAt(const std::string& key) const { return w->get<InventoryStack>(key); }
  // The player's record with three slots, so that a second kind of item has one of its own.
  InventoryObject* threeSlots() {
    auto* r = shippedAsset<InventoryObject>(*e, "inventory/player.json");
    r->Container.Items = std::vector<Ref<InventorySlot>>{};
    for (int i = 0; i < 3; ++i) r->Container.Items->push_back(std::make_shared<InventorySlot>());
    return r;
  }

  // A fresh world over a fresh data folder, for the next case of a table.
  void restart(int n) {
    const std::string folder = tmp.path + "/case" + std::to_string(n);
    std::filesystem::create_directories(folder);
    w.reset();
    e = makeEngine(folder);
    haptics->pulses.clear();
    x_ = 0;
    SetUp();
  }
  void stand(const std::string& key) { po->setPosition(w->obj(key)->position()); }
  void away() { po->setPosition(Vec3(0, 0, 40)); }
  // Runs frames until `done` holds (true) or `limit` seconds pass (false).
  bool runUntil(const std::function<bool()>& done, double limit = 5) { return w->runUntil(done, limit).has_value(); }
  // The times at which the carried count changed within `seconds`.
  std::vector<double> changes(double seconds) {
    std::vector<double> at;
    int last = p->pickedCapcity;
    const double until = e->now() + seconds;
    while (e->now() < until) {
      e->frame(kFrame);
      if (p->pickedCapcity != last) at.push_back(e->now());
      last = p->pickedCapcity;
    }
    return at;
  }
  // Exactly the bottom `n` visuals of the pile are shown.
  static ::testing::AssertionResult bottomShown(const std::vector<Handle<SceneObject>>& pile, int n) {
    for (size_t i = 0; i < pile.size(); ++i)
      if (pile[i]->activeSelf() != (int(i) < n))
        return ::testing::AssertionFailure() << "visual " << i << " is " << (pile[i]->activeSelf() ? "on" : "off")
                                             << " with " << n << " carried";
    return ::testing::AssertionSuccess();
  }
  bool pickFlag() const { return p->anim->getBool("pick"); }
};

TEST_F(CarrierTest, FirstActivationFindsMotorAndAnimator) {
  start();
  ASSERT_TRUE(p->anim);
  EXPECT_EQ(Player::instance, p);
  EXPECT_EQ(p->character, motor);
  EXPECT_EQ(p->anim, po->get<Animator>());
}

// The one paced timer, at several paces: the first unit a full interval after entering, then
// one per interval; the pile fills bottom first and buzzes once when full; unloading goes top
// first at the drop pace and buzzes once when empty.
TEST_F(CarrierTest, PicksAndDropsArePaced) {
  struct Case {
    float pickTime, dropTime;
    int capacity;
  } cases[] = {{0.2f, 0.2f, 5}, {0.5f, 0.1f, 3}, {0.1f, 0.4f, 4}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "pickTime " << c.pickTime << " dropTime " << c.dropTime);
    restart(n++);
    const std::string box = container(StackTpye::toys);
    const std::string shelfKey = shelf(StackTpye::toys);
    start();
    p->pickTime = c.pickTime;
    p->dropTime = c.dropTime;
    p->currentCapacity = c.capacity;
    InventoryStack* s = shelfAt(shelfKey);
    ASSERT_GE(s->totalCapcity, c.capacity);
    e->frames(3);

    stand(box);
    double entered = e->now();
    std::vector<double> picks = changes(c.capacity * c.pickTime + 1.5);
    ASSERT_EQ(picks.size(), size_t(c.capacity));
    EXPECT_GE(picks[0] - entered, c.pickTime);
    EXPECT_LE(picks[0] - entered, c.pickTime + 0.08);
    for (size_t i = 1; i < picks.size(); ++i) {
      EXPECT_GE(picks[i] - picks[i - 1], c.pickTime - 1e-4) << "pick " << i;
      EXPECT_LE(picks[i] - picks[i - 1], c.pickTime + 0.05) << "pick " << i;
    }
    EXPECT_EQ(p->pickedCapcity, c.capacity);
    EXPECT_EQ(p->pickedObjType, StackTpye::toys);
    EXPECT_EQ(p->previousPickedType, StackTpye::toys);
    EXPECT_TRUE(pickFlag());
    EXPECT_TRUE(bottomShown(p->pickedobjs, c.capacity));
    EXPECT_TRUE(bottomShown(p->pickedPizas, 0));
    ASSERT_EQ(haptics->pulses.size(), 1u);  // only the pick that filled the pile
    EXPECT_FLOAT_EQ(haptics->pulses[0].intensity, 0.25f);
    EXPECT_FLOAT_EQ(haptics->pulses[0].sharpness, 0.7f);

    away();
    e->frames(3);
    EXPECT_EQ(p->obj, nullptr);
    stand(shelfKey);
    entered = e->now();
    std::vector<double> drops;
    int last = p->pickedCapcity;
    const double until = e->now() + c.capacity * c.dropTime + 1.5;
    while (e->now() < until) {  // every state along the way: the top unit leaves first
      e->frame(kFrame);
      if (p->pickedCapcity == last) continue;
      drops.push_back(e->now());
      last = p->pickedCapcity;
      EXPECT_TRUE(bottomShown(p->pickedobjs, last));
      EXPECT_EQ(s->capcityUsed, c.capacity - last);
    }
    ASSERT_EQ(drops.size(), size_t(c.capacity));
    EXPECT_GE(drops[0] - entered, c.dropTime);
    EXPECT_LE(drops[0] - entered, c.dropTime + 0.08);
    for (size_t i = 1; i < drops.size(); ++i) {
      EXPECT_GE(drops[i] - drops[i - 1], c.dropTime - 1e-4) << "drop " << i;
      EXPECT_LE(drops[i] - drops[i - 1], c.dropTime + 0.05) << "drop " << i;
    }
    EXPECT_EQ(p->pickedCapcity, 0);
    EXPECT_EQ(p->pickedObjType, StackTpye::none);
    EXPECT_EQ(p->previousPickedType, StackTpye::none);
    EXPECT_FALSE(pickFlag());
    EXPECT_EQ(haptics->pulses.size(), 2u);  // the last unit dropped
    EXPECT_EQ(s->inventory->firstAmount(), c.capacity);
  }
}

// Each unit picked sounds once, a full pile is silent; every paced drop attempt sounds, also at
// a full shelf where nothing drops.
TEST_F(CarrierTest, PicksAndDropAttemptsSound) {
  scene.push_back(soundManager());
  const std::string box = container(StackTpye::toys);
  const std::string shelfKey = shelf(StackTpye::toys, 2);
  start();
  auto* sounds = w->get<CountingSounds>("sounds");
  InventoryStack* s = shelfAt(shelfKey);
  p->currentCapacity = 3;
  p->pickTime = p->dropTime = 0.2f;
  stand(box);
  ASSERT_TRUE(runUntil([&] { return p->pickedCapcity == 3; }));
  e->runFor(1.0);
  EXPECT_EQ(sounds->count("pick"), 3);
  away();
  e->frames(3);
  stand(shelfKey);
  ASSERT_TRUE(runUntil([&] { return s->fullCapcity; }));
  EXPECT_EQ(sounds->count("pick"), 5);
  e->runFor(1.0);  // five more attempts at 0.2 s, none of them drops
  EXPECT_EQ(p->pickedCapcity, 1);
  EXPECT_GE(sounds->count("pick"), 9);
  EXPECT_LE(sounds->count("pick"), 10);
}

// Leaving a volume stops the timer and zeroes it, whenever in the interval that happens: the
// next unit comes a full interval after coming back, and nothing moves while outside.
TEST_F(CarrierTest, LeavingRestartsTheWait) {
  const std::string box = container(StackTpye::toys);
  start();
  p->pickTime = 0.3f;
  stand(box);
  ASSERT_TRUE(runUntil([&] { return p->pickedCapcity == 1; }));
  EXPECT_EQ(p->obj, boxAt(box));
  e->runFor(0.2);  // two thirds into the next interval
  ASSERT_GT(p->time, 0.1f);
  away();
  e->frames(2);
  EXPECT_FALSE(p->startTime);
  EXPECT_EQ(p->time, 0.f);
  EXPECT_EQ(p->obj, nullptr);
  e->runFor(1);
  EXPECT_EQ(p->time, 0.f);  // not running outside
  EXPECT_EQ(p->pickedCapcity, 1);

  stand(box);
  const double back = e->now();
  std::vector<double> at = changes(0.5);
  ASSERT_FALSE(at.empty());
  EXPECT_GE(at[0] - back, 0.3);
  EXPECT_LE(at[0] - back, 0.38);
  EXPECT_EQ(p->pickedCapcity, 2);
}

// A full shelf of the carried kind takes nothing (the timer keeps pacing); a shelf of another
// kind does not even start the timer.
TEST_F(CarrierTest, ShelvesThatRefuse) {
  const std::string box = container(StackTpye::toys);
  const std::string smallKey = shelf(StackTpye::toys, 2);
  const std::string pizzaKey = shelf(StackTpye::pizza);
  start();
  p->pickTime = 0.05f;
  InventoryStack* small = shelfAt(smallKey);
  InventoryStack* pizza = shelfAt(pizzaKey);
  stand(box);
  ASSERT_TRUE(runUntil([&] { return p->pickedCapcity == 5; }));
  away();
  e->frames(2);

  stand(pizzaKey);
  e->runFor(1);
  EXPECT_FALSE(p->startTime);
  EXPECT_EQ(p->time, 0.f);
  EXPECT_EQ(pizza->capcityUsed, 0);
  EXPECT_EQ(p->pickedCapcity, 5);
  EXPECT_EQ(p->stack, pizza);  // remembered all the same
  away();
  e->frames(2);
  EXPECT_EQ(p->stack, nullptr);

  haptics->pulses.clear();
  stand(smallKey);
  e->runFor(2);
  EXPECT_TRUE(small->fullCapcity);
  EXPECT_EQ(small->capcityUsed, 2);
  EXPECT_EQ(p->pickedCapcity, 3);
  EXPECT_TRUE(bottomShown(p->pickedobjs, 3));
  EXPECT_EQ(p->pickedObjType, StackTpye::toys);
  EXPECT_TRUE(pickFlag());
  EXPECT_TRUE(p->startTime);
  EXPECT_LT(p->time, 0.25f);  // still reset at every paced attempt
  EXPECT_TRUE(haptics->pulses.empty());
}

// Each kind dresses the goods pile as its row of the goods table says, material and model; a
// kind without a look (cloths) leaves the pile as it was, and a kind carried flat (pizza) goes
// into the flat pile, which shows it, the goods pile left as it was.
TEST_F(CarrierTest, PileDressedByKind) {
  int n = 0;
  for (StackTpye kind : {StackTpye::toys, StackTpye::cloths, StackTpye::pizza, StackTpye::basketBall,
                         StackTpye::RugyBall, StackTpye::menCloth, StackTpye::femaleCloth, StackTpye::mobile,
                         StackTpye::laptop}) {
    SCOPED_TRACE(enumName(kind));
    restart(n++);
    const std::string toys = container(StackTpye::toys);
    const std::string other = container(kind);
    start();
    p->pickTime = 0.05f;
    ASSERT_NE(p->goods, nullptr);
    const GoodsKind* toyRow = p->goods->find(StackTpye::toys);
    const GoodsKind* row = p->goods->find(kind);
    ASSERT_TRUE(toyRow && row);
    ASSERT_TRUE(toyRow->material && toyRow->model);
    stand(toys);
    ASSERT_TRUE(runUntil([&] { return p->pickedCapcity == 1; }));
    for (SceneObject* o : p->pickedobjs) ASSERT_EQ(o->get<MeshRenderer>()->material, toyRow->material);
    away();
    e->frames(2);
    stand(other);
    ASSERT_TRUE(runUntil([&] { return p->pickedCapcity == 2; }));
    EXPECT_EQ(p->pickedObjType, kind);
    EXPECT_EQ(p->previousPickedType, kind);
    const bool dressed = !row->flatPile && row->material;
    for (SceneObject* o : p->pickedobjs) {
      EXPECT_EQ(o->get<MeshRenderer>()->material, dressed ? row->material : toyRow->material) << o->name;
      EXPECT_EQ(o->get<MeshRenderer>()->model, dressed ? row->model : toyRow->model) << o->name;
    }
    // Unit 1 of the pile is the visual at index 1 of the pile of its kind.
    EXPECT_EQ(p->pickedPizas[1]->activeSelf(), row->flatPile);
    EXPECT_EQ(p->pickedobjs[1]->activeSelf(), !row->flatPile);
    EXPECT_TRUE(p->pickedobjs[0]->activeSelf());
    if (row->flatPile) {
      EXPECT_EQ(p->pickedPizas[1]->get<MeshRenderer>()->material, row->material);
    }
  }
}

// A kind change while carrying moves the whole pile to the new kind: only its shelves take it.
TEST_F(CarrierTest, KindChangeDecidesTheShelf) {
  const std::string toys = container(StackTpye::toys);
  const std::string mobile = container(StackTpye::mobile);
  const std::string toyShelf = shelf(StackTpye::toys);
  const std::string mobileShelf = shelf(StackTpye::mobile);
  start();
  p->pickTime = 0.05f;
  stand(toys);
  ASSERT_TRUE(runUntil([&] { return p->pickedCapcity == 3; }));
  away();
  e->frames(2);
  stand(mobile);
  ASSERT_TRUE(runUntil([&] { return p->pickedCapcity == 4; }));
  away();
  e->frames(2);
  stand(toyShelf);
  e->runFor(1);
  EXPECT_EQ(shelfAt(toyShelf)->capcityUsed, 0);
  stand(mobileShelf);
  ASSERT_TRUE(runUntil([&] { return p->pickedCapcity == 0; }));
  EXPECT_EQ(shelfAt(mobileShelf)->capcityUsed, 4);
}

// Level tables: the shipped ones have an entry for each of the five levels and a carried visual
// for every unit of the largest pile; the setters hand over the level's entry and nothing else;
// a level outside the table is refused with a line and changes nothing; a faster level walks
// faster.
TEST_F(CarrierTest, LevelTablesSetSpeedAndCapacity) {
  // The upgrade list may apply the saved level before the character's first activation.
  scene.insert(scene.begin(), json::parse(R"({ "id": "early", "components": [{ "type": "EarlyLevel" }] })"));
  scene[1]["fields"]["Player"]["currentSpeed"] = 3;
  start();
  EXPECT_FALSE(w->get<EarlyLevel>("early")->motorFoundBefore);
  ASSERT_EQ(p->speedLevels.size(), 5u);
  ASSERT_EQ(p->capacityLevels.size(), 5u);
  EXPECT_GE(p->pickedobjs.size(), size_t(p->capacityLevels.back()));
  EXPECT_GE(p->pickedPizas.size(), size_t(p->capacityLevels.back()));
  EXPECT_FLOAT_EQ(motor->speedIncrease, p->speedLevels[3]);
  ASSERT_NE(p->speedLevels[3], 1.f);
  p->pickedCapcity = 3;
  for (int level = 0; level < 5; ++level) {
    p->currentSpeed = level;
    p->SpeedSetter();
    EXPECT_FLOAT_EQ(motor->speedIncrease, p->speedLevels[size_t(level)]);
    p->currentCapacityNo = level;
    p->CapacitySetter();
    EXPECT_EQ(p->currentCapacity, p->capacityLevels[size_t(level)]);
    EXPECT_EQ(p->pickedCapcity, 3);
  }

  auto walked = [&](int level) {
    p->currentSpeed = level;
    p->SpeedSetter();
    po->setPosition(Vec3(0, 0, 20));
    motor->setInput(Vec3(1, 0, 0));
    e->runFor(1);
    motor->setInput(Vec3(0.f));
    return po->position().x;
  };
  const float slow = walked(0);
  const float fast = walked(4);
  ASSERT_GT(slow, 1.f);
  ASSERT_GT(p->speedLevels[4] / p->speedLevels[0], 1.2f);
  EXPECT_NEAR(fast / slow, p->speedLevels[4] / p->speedLevels[0], 0.15f);
}

// The pull: each frame covers lerpSpeed × frame time of the remaining horizontal distance
// (at most all of it), the height stays, and lerpFalse ends it two seconds later by name.
TEST_F(CarrierTest, PullTowardsThePointUntilTwoSecondsAfterLerpFalse) {
  struct Case {
    float lerpSpeed, fps, fraction;
  } cases[] = {{5, 50, 0.1f}, {2.5f, 50, 0.05f}, {5, 25, 0.2f}, {100, 50, 1.f}};
  scene.push_back(json::parse(R"({ "id": "point", "position": [10, 3, -5] })"));
  start();
  SceneObject* point = w->obj("point");
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "lerpSpeed " << c.lerpSpeed << " at " << c.fps << " fps");
    po->setPosition(Vec3(0, 0, 0));
    p->pointToGO = point;
    p->lerpSpeed = c.lerpSpeed;
    p->canLerp = true;
    p->lerpFalse();
    EXPECT_TRUE(p->isScheduled("FalseLerphere"));
    const double started = e->now();
    float dx = 10, dz = -5;
    for (int i = 0; i < 3; ++i) {
      e->frame(1.f / c.fps);
      dx *= 1 - c.fraction;
      dz *= 1 - c.fraction;
      EXPECT_NEAR(po->position().x, 10 - dx, 1e-3f);
      EXPECT_NEAR(po->position().z, -5 - dz, 1e-3f);
      EXPECT_FLOAT_EQ(po->position().y, 0.f);
    }
    while (e->now() - started < 1.9) e->frame(1.f / c.fps);
    EXPECT_TRUE(p->canLerp);
    while (e->now() - started < 2.1) e->frame(1.f / c.fps);
    EXPECT_FALSE(p->canLerp);
    EXPECT_FALSE(p->isScheduled("FalseLerphere"));
    po->setPosition(Vec3(0, 0, 0));
    e->frames(3);
    EXPECT_EQ(po->position(), Vec3(0, 0, 0));  // stopped
  }
  p->canLerp = true;  // no target: nothing to pull towards
  p->pointToGO = nullptr;
  e->frames(3);
  EXPECT_EQ(po->position(), Vec3(0, 0, 0));
}

// Ground items walked over go into the player's record one unit each (the id logged as a bare
// number) and leave the scene; the record is not saved by that.
TEST_F(CarrierTest, GroundItemsGoIntoThePlayersRecord) {
  threeSlots();
  for (const char* g : {R"({ "id": "toy1", "position": [0, 0.2, 5] })", R"({ "id": "toy2", "position": [0.2, 0.2, 5] })",
                        R"({ "id": "pizza", "position": [-0.2, 0.2, 5] })",
                        R"({ "id": "empty", "position": [0, 0.2, 5.3] })"}) {
    json o = json::parse(g);
    const std::string id = o["id"];
    // Written as the goods table writes them, so they are the table's items.
    const json toy = json::parse(R"({"type": "DefaultObject", "fields": {"name": "Toy", "uiDisplay": "toy"}})");
    const json pizzaItem = json::parse(R"({"type": "DefaultObject", "fields": {"name": "Pizza", "uiDisplay": "pizza"}})");
    const json item = id == "empty" ? json(nullptr) : id == "pizza" ? pizzaItem : toy;
    o["components"] = {{{"type", "GroundItem"}, {"fields", {{"item", item}}}},
                       {{"type", "Collider"}, {"fields", {{"size", {0.4, 0.4, 0.4}}}}}};
    scene.push_back(o);
  }
  start();
  const int toy = goodsItem(*e, StackTpye::toys)->Id;
  const int pizza = goodsItem(*e, StackTpye::pizza)->Id;
  ASSERT_NE(toy, pizza);
  SceneObject* empty = w->obj("empty");
  e->frames(3);
  EXPECT_EQ(p->inventory->slots()[0]->amount, 0);  // not touching yet

  LogCapture log;
  po->setPosition(Vec3(0, 0, 5));
  e->frames(3);
  auto& slots = p->inventory->slots();
  EXPECT_EQ(slots[0]->ID, toy);
  EXPECT_EQ(slots[0]->amount, 2);
  EXPECT_EQ(slots[1]->ID, pizza);
  EXPECT_EQ(slots[1]->amount, 1);
  ASSERT_TRUE(slots[1]->item);
  EXPECT_EQ(slots[1]->item->Id, pizza);
  EXPECT_EQ(slots[2]->amount, 0);
  std::vector<std::string> texts = log.texts();
  std::sort(texts.begin(), texts.end());
  std::vector<std::string> ids{std::to_string(toy), std::to_string(toy), std::to_string(pizza)};
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(texts, ids);
  int left = 0;
  for (SceneObject* o : e->allObjects()) left += o->get<GroundItem>() ? 1 : 0;
  EXPECT_EQ(left, 1);  // the one without a definition stays where it is
  EXPECT_FALSE(empty->destroyed());
  EXPECT_FALSE(save::fileExists(tmp.file(p->inventory->savePath)));
}

// Space saves the player's record, keypad Enter loads it back; only the frame the key goes
// down counts, and other keys do nothing.
TEST_F(CarrierTest, DevelopmentKeysSaveAndLoadTheRecord) {
  start();
  const std::string saved = tmp.file(p->inventory->savePath);
  Input& in = *e->service<Input>();
  InventorySlot& slot = *p->inventory->slots()[0];
  slot.ID = 0;
  slot.amount = 3;
  in.press(Key::enter);
  e->frame(kFrame);
  in.release(Key::enter);
  EXPECT_FALSE(save::fileExists(saved));

  in.press(Key::space);
  e->frame(kFrame);
  auto file = records::loadFile<Inventory>(saved);
  ASSERT_TRUE(file);
  EXPECT_EQ((*file->Items)[0]->amount, 3);
  ASSERT_TRUE(save::removeFile(saved));
  e->frames(5);  // still held
  EXPECT_FALSE(save::fileExists(saved));
  in.release(Key::space);
  in.press(Key::space);
  e->frame(kFrame);
  in.release(Key::space);
  ASSERT_TRUE(save::fileExists(saved));

  slot.amount = 9;
  e->frame(kFrame);
  EXPECT_EQ(p->inventory->slots()[0]->amount, 9);
  in.press(Key::keypadEnter);
  e->frame(kFrame);
  in.release(Key::keypadEnter);
  EXPECT_EQ(p->inventory->slots()[0]->amount, 3);
}

// Quitting empties the record's slot list in memory (one unset slot) and leaves its file as
// it was.
TEST_F(CarrierTest, QuitEmptiesTheRecordInMemoryOnly) {
  threeSlots();
  start();
  const std::string saved = tmp.file(p->inventory->savePath);
  InventorySlot& slot = *p->inventory->slots()[1];
  slot.ID = 0;
  slot.amount = 4;
  p->inventory->Save();
  e->quit();
  ASSERT_TRUE(p->inventory->Container.Items);
  ASSERT_EQ(p->inventory->Container.Items->size(), 1u);
  const auto& only = p->inventory->slots()[0];
  EXPECT_EQ(only->amount, 0);
  EXPECT_LT(only->ID, 0);
  EXPECT_FALSE(only->item);
  auto file = records::loadFile<Inventory>(saved);
  ASSERT_TRUE(file);
  EXPECT_EQ((*file->Items)[1]->amount, 4);
}

}  // namespace
}  // namespace sf::test
