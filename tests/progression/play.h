#pragma once
// A small play scene made in code for the progression tests: the game manager with its wallet,
// the player character with its cash effect, and builders for pads, rooms and rows; plus a
// stand-in for the ads manager's rewarded video.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "carriers/player.h"
#include "checkout/cash_counter.h"
#include "platform/engine/engine.h"
#include "platform/engine/physics.h"
#include "platform/services/character_motor.h"
#include "platform/services/device.h"
#include "platform/services/particles.h"
#include "platform/services/preferences.h"
#include "platform/ui/widgets.h"
#include "progression/onner_objects.h"
#include "progression/rewarded_video.h"
#include "progression/upgrade_rows.h"
#include "state/game_manager.h"
#include "state/inventory.h"
#include "store/inventory_stack.h"
#include "store/room_manager.h"
#include "tests/support/fixture.h"
#include "tests/support/sounds.h"

namespace sf::test {

inline Item cashItem() {
  Item i;
  i.Name = "cash";
  i.Id = 0;
  return i;
}

// A container asset whose first slot holds `amount` of cash.
inline InventoryObject* cashContainer(Engine& e, const std::string& name, int amount) {
  auto inv = std::make_unique<InventoryObject>();
  inv->savePath = "/" + name + ".save";
  auto& slot = *(*inv->Container.Items)[0];
  slot.ID = 0;
  slot.item = std::make_shared<Item>(cashItem());
  slot.amount = amount;
  return static_cast<InventoryObject*>(e.assets().put(name, std::move(inv)));
}

inline Collider* volume(SceneObject* o, Vec3 size, bool trigger) {
  auto* c = o->add<Collider>();
  c->size = size;
  c->center = Vec3(0, size.y / 2, 0);
  c->isTrigger = trigger;
  return c;
}

// The ads manager's rewarded video, as the tests play it: a video may be available, each ask
// is counted, and a test grants the reward (or lets the video close) when it chooses.
struct Videos {
  Event<> granted;
  bool available = true;
  int asked = 0;
  std::function<void()> onAsk;
  Videos() {
    setRewardedVideoHook({&granted, [this] { return available; }, [this] {
                            ++asked;
                            if (onAsk) onAsk();
                          }});
  }
  ~Videos() { clearRewardedVideoHook(); }
  void grant() { granted.raise(); }
};

class Play {
 public:
  Engine& e;
  Scene& s;
  std::shared_ptr<RecordingHaptics> haptics = std::make_shared<RecordingHaptics>();
  InventoryObject* wallet = nullptr;
  GameManager* gm = nullptr;
  SceneObject* playerObj = nullptr;
  Player* player = nullptr;
  CharacterMotor* motor = nullptr;
  ParticleEffect* cashFx = nullptr;
  CountingSounds* sounds = nullptr;

  Play(Engine& engine, int walletAmount) : e(engine), s(engine.beginScene("Gameplay")) {
    e.setService<Haptics>(haptics);
    e.service<PreferenceStore>()->setInt("ftp", 1);  // no first-play grant in these scenes
    wallet = cashContainer(e, "wallet", walletAmount);
    gm = s.create("gm")->add<GameManager>();
    gm->savePath = "/gm.save";
    gm->item = cashItem();
    gm->cashInventory = wallet;
    playerObj = s.create("player");
    playerObj->tag = "Player";
    playerObj->setPosition({0, 0, -50});
    volume(playerObj, {0.5f, 2, 0.5f}, false);
    motor = playerObj->add<CharacterMotor>();
    motor->readInput = false;
    player = playerObj->add<Player>();
    player->lerpSpeed = 5;
    cashFx = s.create("playerCash", playerObj)->add<ParticleEffect>();
    cashFx->playOnActivation = false;
    cashFx->loop = true;
    player->playerCash = cashFx;
    sounds = CountingSounds::on(s.create("sounds"));
  }

  void start() { e.startScene(); }
  void stand(const SceneObject* at) { playerObj->setPosition(at->position()); }
  void away() { playerObj->setPosition({0, 0, -50}); }

  // A pad at `x` with its bar, label and captions; its container holds `stored` already.
  OnnerObjects* pad(const std::string& name, OnnerType kind, int price, int stored, float x) {
    SceneObject* o = s.create(name);
    o->setPosition({x, 0, 0});
    volume(o, {2, 2, 2}, true);
    OnnerObjects* p = o->add<OnnerObjects>();
    p->typeOfObj = kind;
    p->price = price;
    p->item = cashItem();
    p->cashInventory = cashContainer(e, name, stored);
    p->priceSlider = s.create(name + ".bar", o)->add<Slider>();
    p->remaintext = s.create(name + ".label", o)->add<Text>();
    p->roomShowText = s.create(name + ".roomCaption", o);
    p->roomShowText->setActive(false);
    p->cashCounterText = s.create(name + ".counterCaption", o);
    p->cashCounterText->setActive(false);
    p->playerLerpPos = s.create(name + ".lerp");
    p->playerLerpPos->setPosition({x, 0, 3});
    return p;
  }

  // A shelf (inactive until its room opens it) and its record.
  InventoryStack* shelf(const std::string& name, float x, SceneObject* parent = nullptr) {
    SceneObject* o = s.create(name, parent);
    o->tag = "dropper";
    o->setPosition({x, 0, 20});
    o->setActive(false);
    volume(o, {3, 2, 3}, true);
    auto* sh = o->add<InventoryStack>();
    sh->totalCapcity = 4;
    sh->inventory = cashContainer(e, name, 0);
    return sh;
  }
};

// Runs frames until `done` holds or `limit` seconds pass; returns the time it held (-1: never).
template <class F>
double runUntil(Engine& e, F done, double limit) {
  const double end = e.now() + limit;
  while (e.now() < end) {
    if (done()) return e.now();
    e.frame(1.f / 60);
  }
  return done() ? e.now() : -1;
}

// A room's section: kind, shelves with their saved flags, and the counter's saved flag.
inline void addSection(RoomManager& room, StackTpye kind, std::vector<InventoryStack*> shelves,
                       std::vector<bool> savedOpen, CashCounter* counter, bool counterOpen,
                       SceneObject* counterPad = nullptr) {
  Stacks sec;
  sec.theseStackContains = kind;
  sec.cashCounter = counter;
  sec.cashOnner = counterPad;
  auto saved = std::make_shared<SavedStacks>();
  saved->theseStackContains = kind;
  saved->isCounterAvailaible = counterOpen;
  for (size_t j = 0; j < shelves.size(); ++j) {
    sec.stacks.push_back({shelves[j], false, nullptr, 2});
    auto flag = std::make_shared<SubSavedStacks>();
    flag->isAvailable = savedOpen[j];
    saved->stacks->push_back(flag);
  }
  room.rooms.push_back(sec);
  room.saving.rooms->push_back(saved);
}

}  // namespace sf::test
