#pragma once
// The store's pieces for test worlds: the shipped player and the objects the game has no
// template for yet (the game manager, a room manager with its sections) written as the play
// scene writes them; what the shipped containers hold before a scene loads; and a shop floor of
// sections and customers made of the shipped templates.
#include <string>
#include <vector>

#include "carriers/player.h"
#include "checkout/cash_counter.h"
#include "checkout/cash_stack.h"
#include "platform/services/nav_agent.h"
#include "platform/services/particles.h"
#include "platform/ui/widgets.h"
#include "state/game_manager.h"
#include "state/inventory.h"
#include "store/customer.h"
#include "store/customer_spawner.h"
#include "store/inventory_stack.h"
#include "store/room_manager.h"
#include "tests/support/sounds.h"
#include "tests/support/world.h"

namespace sf::test {

// The game manager over the shipped wallet, as the play scene has it; `fields` adds to them.
json gameManager(json fields = json::object());
// The shipped player character standing at `at`; `more` adds to the placement.
json player(Vec3 at, json more = json::object());
// The counting sound manager "sounds", where the play scene places the front end's.
json soundManager();

// An item container of one empty slot under `path` ("inventory/shelf_toys_1.json"), saving to
// "/shelf_toys_1.save", for a scene that refers to it as "@inventory/shelf_toys_1.json": the
// test's own, as the shipped containers are written where they are used. Made once.
InventoryObject* container(Engine& e, const std::string& path);
// The item a kind's shelves count, as the shipped goods table has it.
ItemObject* goodsItem(Engine& e, StackTpye kind);
// Puts `amount` of `item` in the first slot of the container at `path`, before the scene that
// restores from it loads; 0 leaves the container as it is. The item is a kind's, or an item
// file's ("items/cash.json").
InventoryObject* stock(Engine& e, const std::string& path, int amount, const ItemObject* item);
InventoryObject* stock(Engine& e, const std::string& path, int amount, StackTpye kind = StackTpye::toys);
InventoryObject* stock(Engine& e, const std::string& path, int amount, const std::string& itemFile);

struct ShelfPlan {
  bool unlocked = true;
  int stock = 0;
  int places = 3;  // standing places: the template's three, fewer, or more added beside them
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

// One room ("mall") of sections from the shipped templates: shelves, and a counter with its
// cash stack per section; an exit, a pool of customers with their spawner, the game manager, the
// sound manager and the player standing far off. Sections lie 10 m apart along z, shelves 4 m apart along x from
// x = 0, each counter at x = -10 with its queue running towards the shelves; the exit is at
// x = 20 and the pool lines up at x = -20, one customer a metre. The room restores its shelves
// and counters as saved in its designer record; customers walk instantly, as these tests are
// about timers, not walking. `counterFields` adds to every counter's fields, `extra` objects to
// the scene.
class ShopFloor {
 public:
  ShopFloor(Engine& engine, std::vector<SectionPlan> sections, std::vector<CustomerPlan> pool, bool spawnerOn = false,
            json counterFields = json::object(), json extra = json::array());

  Engine& e;
  World world;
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

  // The customer's way in without the spawner.
  void activate(Customer* c) { c->object().setActive(true); }
  void activate(size_t i) { activate(customers[i]); }
  // Runs until `cond` holds or `limit` seconds have passed; returns the game time taken.
  template <class F>
  double runUntil(F cond, double limit) {
    const double start = e.now();
    world.runUntil(cond, limit);
    return e.now() - start;
  }
  // Places of the room, as flags per shelf (true = free).
  std::vector<bool> freePlaces() const;
  void movePlayer(Vec3 to) { player->setPosition(to); }
  // Where the player stands while it does nothing here.
  static constexpr Vec3 kAway{0, 0, -50};
};

// Whether any of `objects` is shown (one of a customer's faces, say).
bool anyShown(const std::vector<Handle<SceneObject>>& objects);

}  // namespace sf::test
