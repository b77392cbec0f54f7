/*
 * Builds a store in a running engine from short plans, so a test can drive customers, counters and
 * the player without scene files. The constructor makes or reuses the assets, begins a scene,
 * wires room, sections, spawner and pool by hand, and starts the scene last. A test then activates
 * customers, moves the player and steps frames with runUntil, reading results through the public
 * pointers. Assets are looked up by name and outlive a scene, so stock and cash from an earlier
 * floor in the same engine carry over.
 */
#pragma once
// A small store floor made in code for customer and checkout tests: one room with sections of
// shelves (three standing places each), a counter with its queue places, cash stack and
// cashier area, an exit, a pool of customers with agents, the game manager and the player.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "carriers/player.h"
#include "checkout/cash_counter.h"
#include "checkout/cash_stack.h"
#include "checkout/invariants.h"
#include "platform/engine/engine.h"
#include "platform/engine/physics.h"
#include "platform/services/animator.h"
#include "platform/services/audio.h"
#include "platform/services/data_folder.h"
#include "platform/services/headless.h"
#include "platform/services/nav_agent.h"
#include "platform/services/particles.h"
#include "platform/ui/widgets.h"
#include "state/game_manager.h"
#include "state/inventory.h"
#include "store/customer.h"
#include "store/customer_spawner.h"
#include "store/inventory_stack.h"
#include "store/room_manager.h"
#include "store/want_images.h"
#include "tests/support/fixture.h"
#include "tests/support/sounds.h"

namespace sf::test {

// Sets name and id and leaves the rest of Item at its defaults. The id must match the item asset
// for the same goods: on this floor cash is 0 and goods is 1.
inline Item itemOf(const std::string& name, int id) {
  Item i;
  i.Name = name;
  i.Id = id;
  return i;
}

// A container asset with one slot of `item` holding `amount`; kept across scenes like the game's.
inline InventoryObject* container(Engine& e, const std::string& name, const Item& item, int amount = 0) {
  // An existing asset wins, and `item` and `amount` are then ignored: a second floor in one engine
  // finds a shelf as the first left it, not at its planned stock.
  if (auto* found = e.assets().findAs<InventoryObject>(name)) return found;
  auto inv = std::make_unique<InventoryObject>();
  inv->savePath = "/" + name + ".save";
  // Slot 0 is written without a check, so a new InventoryObject must come with at least one slot.
  auto& slot = *(*inv->Container.Items)[0];
  slot.ID = item.Id;
  slot.item = std::make_shared<Item>(item);
  slot.amount = amount;
  return static_cast<InventoryObject*>(e.assets().put(name, std::move(inv)));
}

// Looks up by the base type ItemObject but creates a DefaultObject. As with container, an asset
// already stored under the name is returned unchanged and `id` is ignored.
inline ItemObject* itemAsset(Engine& e, const std::string& name, int id) {
  if (auto* found = e.assets().findAs<ItemObject>(name)) return found;
  auto it = std::make_unique<DefaultObject>();
  it->name = name;
  it->Id = id;
  return static_cast<ItemObject*>(e.assets().put(name, std::move(it)));
}

inline Collider* box(SceneObject* o, Vec3 size, bool trigger) {
  auto* c = o->add<Collider>();
  c->shape = ColliderShape::box;
  c->size = size;
  c->isTrigger = trigger;
  return c;
}

// A locked shelf is still built and keeps its index, but its object is inactive and it adds
// nothing to the room's customer capacity. `places` sets how many standing points are made; the
// capacity figure stays 3 per unlocked shelf.
struct ShelfPlan {
  bool unlocked = true;
  int stock = 0;
  int places = 3;
};
struct SectionPlan {
  StackTpye kind = StackTpye::toys;
  std::vector<ShelfPlan> shelves;
  bool counterOpen = true;
};
struct CustomerPlan {
  StackTpye wants = StackTpye::toys;
  int units = 1;
  float pickTime = 1.f;
};

// Holds borrowed pointers to objects in the engine's scene and asset store. They are good while
// that scene is loaded, and a Floor must be destroyed before its engine.
class Floor {
 public:
  Engine& e;
  Scene* scene = nullptr;
  GameManager* gm = nullptr;
  InventoryObject* wallet = nullptr;
  RoomManager* room = nullptr;
  CustomerSpawner* spawner = nullptr;
  std::vector<Customer*> customers;
  std::vector<InventoryStack*> shelves;  // all shelves of all sections, in order
  std::vector<CashCounter*> counters;     // one per section
  std::vector<CashStack*> stacks;
  std::vector<PlayerAsAcashier*> cashierAreas;
  SceneObject* exit = nullptr;
  SceneObject* exitPoint = nullptr;
  SceneObject* player = nullptr;
  ParticleEffect* playerCash = nullptr;
  CountingSounds* sounds = nullptr;  // the sound manager

  // Sections sit 10 m apart along z; shelves 4 m apart along x; counters at x = -6; the exit at
  // x = 20; the pool lines up at x = -20.
  Floor(Engine& engine, std::vector<SectionPlan> sections, std::vector<CustomerPlan> pool, bool spawnerOn = false)
      : e(engine) {
    ItemObject* goods = itemAsset(e, "goods", 1);
    ItemObject* cashDef = itemAsset(e, "cash", 0);
    wallet = container(e, "wallet", itemOf("cash", 0));
    Scene& s = e.beginScene("Floor");
    scene = &s;

    SceneObject* gmObj = s.create("gm");
    gm = gmObj->add<GameManager>();
    gm->savePath = "/gm.save";
    gm->item = itemOf("cash", 0);
    gm->cashInventory = wallet;

    // The player character stands far off until a test walks it somewhere.
    player = s.create("player");
    player->tag = "Player";
    player->setPosition({0, 0, -50});
    box(player, {0.5f, 2, 0.5f}, false);
    playerCash = s.create("playerCash", player)->add<ParticleEffect>();
    playerCash->playOnActivation = false;
    playerCash->loop = true;
    // The Player component sits on its own inactive object and gets no start-up; the constructor's
    // last line sets Player::instance by hand instead.
    SceneObject* playerBrain = s.create("playerBrain");
    playerBrain->setActive(false);
    Player* p = playerBrain->add<Player>();
    p->playerCash = playerCash;

    SceneObject* roomObj = s.create("room");
    roomObj->setActive(false);  // placement needs no start-up: the flags are set here
    room = roomObj->add<RoomManager>();
    exit = s.create("exit");
    exit->tag = "exit";
    exit->setPosition({20, 0, 0});
    box(exit, {2, 2, 40}, true);
    exitPoint = s.create("exitPoint");
    exitPoint->setPosition({20, 0, 0});
    room->outPositions = {exitPoint, s.create("otherExit")};

    for (size_t i = 0; i < sections.size(); ++i) {
      const float z = float(i) * 10.f;
      Stacks sec;
      sec.theseStackContains = sections[i].kind;
      sec.isCounterAvailable = sections[i].counterOpen;
      // Needs `room` and `playerCash`, which is why both are set before the loop.
      sec.cashCounter = makeCounter(s, i, z, cashDef);
      for (size_t j = 0; j < sections[i].shelves.size(); ++j) {
        const ShelfPlan& plan = sections[i].shelves[j];
        // The two indices are joined without a separator, so shelf 2 of section 1 is shelf12. The
        // stock asset uses the same name.
        SceneObject* so = s.create("shelf" + std::to_string(i) + std::to_string(j));
        so->tag = "dropper";
        so->setPosition({float(j) * 4.f, 0, z});
        box(so, {3, 2, 3}, true);
        auto* shelf = so->add<InventoryStack>();
        shelf->type = sections[i].kind;
        shelf->item = goods;
        shelf->inventory =
            container(e, "shelf" + std::to_string(i) + std::to_string(j), itemOf("goods", 1), plan.stock);
        shelf->totalCapcity = 20;
        for (int v = 0; v < 20; ++v) {
          SceneObject* vis = s.create("g" + std::to_string(v), so);
          vis->setActive(false);
          shelf->stackOjects.push_back(vis);
        }
        for (int k = 0; k < plan.places; ++k) {
          SceneObject* pt = s.create(so->name + ".spot" + std::to_string(k), so);
          // Three places give local x of -1, 0 and 1, all one metre out in z.
          pt->setLocalPosition({float(k) - 1.f, 0, 1.f});
          shelf->points.push_back({true, pt});
        }
        if (!plan.unlocked) so->setActive(false);
        shelves.push_back(shelf);
        sec.stacks.push_back({shelf, plan.unlocked, nullptr, 3});
        // The same 3 as in the shelf's entry above: two unlocked shelves and a locked one add 6.
        if (plan.unlocked) room->currentCustomersCapicity += 3;
      }
      room->rooms.push_back(sec);
    }

    SceneObject* spawnerObj = s.create("spawner");
    spawnerObj->setActive(spawnerOn);
    spawner = spawnerObj->add<CustomerSpawner>();
    spawner->roomManager = room;
    for (size_t i = 0; i < pool.size(); ++i) {
      SceneObject* co = s.create("customer" + std::to_string(i));
      co->tag = "customer";
      co->setPosition({-20.f, 0, float(i)});
      co->setActive(false);
      auto* col = co->add<Collider>();
      col->shape = ColliderShape::sphere;
      col->radius = 0.3f;
      auto* agent = co->add<NavAgent>();
      agent->maxSpeed = 20.f;
      agent->acceleration = 0;  // instant: tests are about timers, not walking
      SceneObject* model = s.create("model", co);
      model->add<Animator>();
      auto* c = co->add<Customer>();
      c->roomManager = room;
      c->customerWants = pool[i].wants;
      c->currentCapacity = pool[i].units;
      c->pickTime = pool[i].pickTime;
      c->imgIconParent = s.create("bubble", co);
      c->imgIconParent->setActive(false);
      c->capacityText = s.create("count", c->imgIconParent)->add<Text>();
      c->imagesIcon = c->imgIconParent->add<WantImages>();
      // Makes a hidden child of the bubble, so imgIconParent has to exist before the first call.
      auto icon = [&](const char* n) {
        SceneObject* o = s.create(n, c->imgIconParent);
        o->setActive(false);
        return o;
      };
      c->imagesIcon->toyImg = icon("toyImg");
      c->imagesIcon->pizaImg = icon("pizaImg");
      c->imagesIcon->laptopImg = icon("laptopImg");
      for (const char* n : {"happy0", "happy1"}) c->happyEmojis.push_back(icon(n));
      for (const char* n : {"sad0", "sad1"}) c->sadEmojis.push_back(icon(n));
      SceneObject* bag = s.create("bag", co);
      bag->setActive(false);
      c->shopingBag.push_back(bag);
      customers.push_back(c);
      spawner->customers.push_back(c);
    }
    sounds = CountingSounds::on(s.create("sounds"));
    // Comes after the wiring, so that start-up code finds complete references, the sound manager
    // included.
    e.startScene();
    Player::instance = p;
  }

  ~Floor() {
    // Clears the global only while it still points at this floor's player; a floor built later has
    // put in its own and must keep it. The check reads the Player, so that object must still be
    // alive.
    if (Player::instance && Player::instance->playerCash == playerCash) Player::instance = nullptr;
  }

  // The customer's way in without the spawner.
  void activate(Customer* c) { c->object().setActive(true); }
  void activate(size_t i) { activate(customers[i]); }

  // Runs until `cond` holds or `limit` seconds have passed; returns the game time taken.
  template <class F>
  double runUntil(F cond, double limit) {
    // The condition is tested before the first frame, so one that already holds returns 0. On a
    // timeout the result is at least `limit`; a caller that must know the outcome should test the
    // condition again.
    const double start = e.now();
    while (!cond() && e.now() - start < limit) e.frame(1.f / 60.f);
    return e.now() - start;
  }

  // Places held in the room, as flags per shelf (true = free).
  std::vector<bool> freePlaces() const {
    // Goes shelf by shelf in the order of `shelves`, locked ones included: with three places each,
    // index 4 is the middle place of shelf 1.
    std::vector<bool> out;
    for (auto* s : shelves)
      for (auto& p : s->points) out.push_back(p.isAvailable);
    return out;
  }

  void movePlayer(Vec3 to) { player->setPosition(to); }

 private:
  // Builds the counter, queue, cashier area and cash stack of section `i` and appends to counters,
  // stacks and cashierAreas, so calls must go in section order to keep those indices equal to `i`.
  CashCounter* makeCounter(Scene& s, size_t i, float z, ItemObject* cashDef) {
    SceneObject* co = s.create("counter" + std::to_string(i));
    co->setPosition({-6, 0, z});
    box(co, {2, 2, 2}, true);
    auto* counter = co->add<CashCounter>();
    co->add<AudioSource>();
    counter->roomManager = room;
    counter->currentCollectingTime = 5;
    counter->timeLevels = {5, 4, 3, 2, 1};
    counter->cashCapacityLevels = {10, 20, 30, 40, 50};
    counter->currentCashCapacity = 50;
    counter->cashInClip = "cashIn";
    for (int q = 0; q < 8; ++q) {
      SceneObject* qp = s.create("queue" + std::to_string(q));
      // Places run away from the counter in 1.5 m steps, from x -6 to x -16.5 for the eighth,
      // short of the pool at -20.
      qp->setPosition({-6.f - float(q) * 1.5f, 0, z});
      counter->positons.push_back(qp);
    }
    counter->sliderObject = s.create("bar");
    counter->sliderObject->setActive(false);
    counter->slider = counter->sliderObject->add<Slider>();
    counter->cashier = s.create("cashier");
    counter->cashier->setActive(false);
    counter->anim = counter->cashier->add<Animator>();
    SceneObject* area = s.create("cashierArea" + std::to_string(i));
    area->setPosition({-6, 0, z - 4});
    box(area, {2, 2, 2}, true);
    auto* pac = area->add<PlayerAsAcashier>();
    pac->cashDesk = counter;
    counter->playerCashierCollider = area;
    cashierAreas.push_back(pac);

    SceneObject* so = s.create("cashStack" + std::to_string(i));
    // The cashier area at z - 4 and the cash at z + 4 keep neighbours apart: section 0's cash is
    // at 4, section 1's cashier area at 6.
    so->setPosition({-6, 0, z + 4});
    box(so, {2, 2, 2}, true);
    auto* cs = so->add<CashStack>();
    cs->item = cashDef;
    cs->inventory = container(e, "cashStack" + std::to_string(i), itemOf("cash", 0));
    cs->zVal = 0.2f;
    cs->pickUpEffect = playerCash;
    for (int n = 0; n < 100; ++n) {
      SceneObject* piece = s.create("piece" + std::to_string(n));
      piece->setActive(false);
      cs->cash.push_back(piece);
    }
    cs->cashHud = s.create("full" + std::to_string(i));
    cs->cashHud->setActive(false);
    counter->cashStack = cs;
    stacks.push_back(cs);
    counters.push_back(counter);
    return counter;
  }
};

// Fails the running test on the first broken invariant.
inline int failOnBrokenInvariants(Engine& e) {
  // ADD_FAILURE records and carries on, so each problem in the list gets its own message.
  return watchInvariants(e, [](const std::vector<std::string>& problems) {
    for (const auto& p : problems) ADD_FAILURE() << "invariant broken: " << p;
  });
}

}  // namespace sf::test
