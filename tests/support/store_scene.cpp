/*
 * Writes scenes as JSON and fills the item containers they refer to, so tests can run the store on
 * a floor of their own size. The small builders each return one placed object or one container.
 * floorScene() joins them into the text of a whole scene, and ShopFloor loads that text through
 * World and looks its objects up again by key. Containers live in the engine's assets, not in the
 * scene, so they have to be made and stocked before the scene that names them with "@" loads. Ids
 * are built from section and shelf numbers in both floorScene() and the ShopFloor constructor, and
 * the two must agree.
 */
#include "tests/support/store_scene.h"

#include <stdexcept>

#include "state/goods.h"

namespace sf::test {

json gameManager(json fields) {
  json f = {{"savePath", "/gamemanager.save"},
            {"player", "#player"},
            {"item", {{"Name", "Cash"}, {"Id", 0}}},
            {"cashInventory", "@inventory/wallet.json"}};
  // The update is shallow: a key in `fields` replaces the whole default value, so passing "item"
  // with only an "Id" loses the "Name".
  f.update(fields);
  return {{"id", "gm"}, {"components", {{{"type", "GameManager"}, {"fields", f}}}}};
}

json player(Vec3 at, json more) {
  json p = place("Player", "player", {{"position", {at.x, at.y, at.z}}});
  // Shallow too: a "position" in `more` wins over `at`.
  p.update(more);
  return p;
}

// The same pair that CountingSounds::on() builds in code: the counter and a child with the looping
// source. Scenes can name the type because sounds.h links it into the registry.
json soundManager() {
  return json::parse(R"({ "id": "sounds", "components": [
      { "type": "CountingSounds", "fields": { "collecting": "#soundsCollecting/AudioSource" } } ],
    "children": [ { "id": "soundsCollecting", "components": [
      { "type": "AudioSource", "fields": { "clip": "cashCollecting", "loop": true } } ] } ] })");
}

InventoryObject* container(Engine& e, const std::string& path) {
  // A container already made is returned as it stands, with whatever was stocked in it.
  if (auto* known = e.assets().findAs<InventoryObject>(path)) return known;
  // Cuts the folder and the five characters of ".json": for "inventory/shelf_toys_1.json" the last
  // slash is at 9 and the size is 27, so 27 - 9 - 6 = 12 characters stay, "shelf_toys_1".
  const std::string stem = path.substr(path.rfind('/') + 1, path.size() - path.rfind('/') - 6);
  auto made = std::make_unique<InventoryObject>();
  made->savePath = "/" + stem + ".save";
  // Set before onLoaded() below, so that the container has its database by then.
  made->database = shippedAsset<ItemDatabaseObject>(e, "items/database.json");  // numbers the items
  auto* inv = static_cast<InventoryObject*>(e.assets().put(path, std::move(made)));
  inv->onLoaded();
  return inv;
}

ItemObject* goodsItem(Engine& e, StackTpye kind) {
  // Must come before the item is handed out, as stock() reads its Id.
  shippedAsset(e, "items/database.json");  // numbers the table's items
  const GoodsKind* row = shippedAsset<GoodsKinds>(e, "goods.json")->find(kind);
  if (!row || !row->item) throw std::runtime_error("test world: the goods table has no item for " + enumName(kind));
  return row->item;
}

InventoryObject* stock(Engine& e, const std::string& path, int amount, const ItemObject* item) {
  auto* inv = container(e, path);
  // Nothing is cleared here: an amount stocked earlier stays.
  if (amount == 0) return inv;  // as shipped
  UpdateSlot(*inv->slots()[0], item->Id, std::make_shared<Item>(item->CreateItem()), amount);
  return inv;
}

InventoryObject* stock(Engine& e, const std::string& path, int amount, StackTpye kind) {
  return stock(e, path, amount, goodsItem(e, kind));
}

InventoryObject* stock(Engine& e, const std::string& path, int amount, const std::string& itemFile) {
  container(e, path);  // brings the item database, which numbers the items
  return stock(e, path, amount, shippedAsset<ItemObject>(e, itemFile));
}

namespace {

// The shipped containers, handed out in turn: a test floor has at most as many shelves and
// counters as the play scene.
const char* const kShelfRecords[] = {"inventory/shelf_toys_1.json",  "inventory/shelf_toys_2.json",
                                     "inventory/shelf_toys_3.json",  "inventory/shelf_pizza_1.json",
                                     "inventory/shelf_pizza_2.json", "inventory/shelf_pizza_3.json"};
// Indexed by section number, so its length is the limit on sections.
const char* const kCashRecords[] = {"inventory/cash_toys.json", "inventory/cash_pizza.json", "inventory/cash_third.json"};

json at(float x, float y, float z) { return {x, y, z}; }

// `n` counts shelves over the whole floor and picks the record by order, not by kind: a pizza
// shelf that comes first uses shelf_toys_1, stocked with the pizza item. A seventh shelf throws.
json shelf(Engine& e, const std::string& id, size_t n, StackTpye kind, const ShelfPlan& plan, float x, float z) {
  if (n >= std::size(kShelfRecords)) throw std::runtime_error("shop floor: more shelves than shipped shelf records");
  const std::string record = kShelfRecords[n];
  stock(e, record, plan.stock, kind);
  json s = place("Shelf", id, {{"position", at(x, 0, z)}, {"params", {{"kind", enumName(kind)}, {"inv", "@" + record}}}});
  // With three places the template's own list stands. Otherwise the list is written out whole: two
  // places keep spot0 and spot1, and none gives an empty list.
  if (plan.places != 3) {
    json points = json::array();
    for (int k = 0; k < plan.places; ++k) {
      if (k < 3) {
        points.push_back({{"point", "#" + id + ".spot" + std::to_string(k)}});
        continue;
      }
      // More places than the template's three: along the front, a fifth of a metre apart.
      const std::string extra = id + "_spot" + std::to_string(k);
      // Place 3 stands at x = -1.6, place 4 at -1.4. The extra points are children of this
      // placement, so they are named by their own id and not as "shelf.spotN".
      s["children"].push_back({{"id", extra}, {"position", at(-1.6f + 0.2f * float(k - 3), 0, -1.6f)}});
      points.push_back({{"point", "#" + extra}});
    }
    s["fields"]["InventoryStack"]["points"] = points;
  }
  return s;
}

// Besides returning the text, this makes and stocks the containers in the engine's assets, so it
// has to run before the scene loads.
std::string floorScene(Engine& e, const std::vector<SectionPlan>& sections, const std::vector<CustomerPlan>& pool,
                       bool spawnerOn, const json& counterFields, const json& extra) {
  if (sections.size() > std::size(kCashRecords))
    throw std::runtime_error("shop floor: more sections than cash records");
  json objects = json::array();
  objects.push_back(gameManager());
  objects.push_back(player(ShopFloor::kAway));
  objects.push_back(soundManager());
  objects.push_back(mainCamera());
  json rooms = json::array(), saved = json::array();
  // Runs on across sections, so no two shelves share a record.
  size_t shelfNo = 0;
  for (size_t i = 0; i < sections.size(); ++i) {
    const SectionPlan& sec = sections[i];
    const float z = float(i) * 10.f;
    const std::string n = std::to_string(i);
    json stacks = json::array(), flags = json::array();
    for (size_t j = 0; j < sec.shelves.size(); ++j) {
      // Section 1, shelf 2 is "shelf12". With six shelves at most, the shelf number stays one
      // digit and ids cannot clash.
      const std::string id = "shelf" + n + std::to_string(j);
      objects.push_back(shelf(e, id, shelfNo++, sec.kind, sec.shelves[j], float(j) * 4.f, z));
      stacks.push_back({{"stack", "#" + id + "/InventoryStack"}, {"customerCapacity", 3}});
      // One flag per entry of `stacks`, in the same order, as the saved record is a list beside
      // the room's own.
      flags.push_back({{"isAvailable", sec.shelves[j].unlocked}});
    }
    // Made only so that the cash stack's "@" reference finds it. It is empty unless the test
    // stocked it before building the floor.
    container(e, kCashRecords[i]);
    objects.push_back(place("Counter", "counter" + n,
                            {{"position", at(-10, 0, z)},
                             {"params", {{"cash", "#cash" + n + "/CashStack"}}},
                             {"fields", {{"CashCounter", counterFields}}}}));
    objects.push_back(place("CashStack", "cash" + n,
                            {{"position", at(-10, 0, z + 4)},
                             {"params", {{"inv", std::string("@") + kCashRecords[i]}}},
                             {"fields", {{"CashStack", {{"pickUpEffect", "#player.playerCash/ParticleEffect"}}}}}}));
    rooms.push_back({{"theseStackContains", enumName(sec.kind)},
                     {"stacks", stacks},
                     {"cashCounter", "#counter" + n + "/CashCounter"}});
    // Pushed in step with `rooms`: entry i of both describes section i.
    saved.push_back(
        {{"theseStackContains", enumName(sec.kind)}, {"stacks", flags}, {"isCounterAvailaible", sec.counterOpen}});
  }
  objects.push_back({{"id", "mall"},
                     {"components",
                      {{{"type", "RoomManager"},
                        {"fields",
                         {{"savePath", "/room_mall.save"},
                          {"saving", {{"rooms", saved}}},
                          {"rooms", rooms},
                          {"outPositions", {"#exitPoint", "#otherExit"}}}}}}}});
  objects.push_back({{"id", "exit"},
                     {"tag", "exit"},
                     {"position", at(20, 0, 0)},
                     {"components",
                      {{{"type", "Collider"},
                        {"fields", {{"isTrigger", true}, {"center", at(0, 1, 0)}, {"size", at(2, 2, 40)}}}}}}});
  objects.push_back({{"id", "exitPoint"}, {"position", at(20, 0, 0)}});
  objects.push_back({{"id", "otherExit"}});
  json pooled = json::array();
  for (size_t i = 0; i < pool.size(); ++i) {
    const std::string id = "customer" + std::to_string(i);
    objects.push_back(place("Customer", id,
                            {{"position", at(-20, 0, float(i))},
                             {"params", {{"wants", enumName(pool[i].wants)}, {"units", pool[i].units}}},
                             {"fields",
                              {{"Customer", {{"pickTime", pool[i].pickTime}}},
                               {"NavAgent", {{"maxSpeed", 20}, {"acceleration", 0}}}}}}));
    pooled.push_back("#" + id + "/Customer");
  }
  json spawner = {{"roomManager", "#mall/RoomManager"}, {"customers", pooled}};
  // The spawner is always placed, and only inactive when `spawnerOn` is false, so the constructor
  // can look it up either way.
  objects.push_back({{"id", "spawner"},
                     {"active", spawnerOn},
                     {"components", {{{"type", "CustomerSpawner"}, {"fields", spawner}}}}});
  for (const json& o : extra) objects.push_back(o);
  return objects.dump(1);
}

}  // namespace

// `e` and `world` are initialized first, and floorScene() runs as an argument of World, so the
// containers are stocked before the scene loads. The pointers below are looked up once:
// world.reload() does not renew them. A key that names nothing throws.
ShopFloor::ShopFloor(Engine& engine, std::vector<SectionPlan> sections, std::vector<CustomerPlan> pool, bool spawnerOn,
                     json counterFields, json extra)
    : e(engine), world(engine, floorScene(engine, sections, pool, spawnerOn, counterFields, extra)) {
  gm = world.get<GameManager>("gm");
  wallet = gm->cashInventory;
  room = world.get<RoomManager>("mall");
  spawner = world.get<CustomerSpawner>("spawner");
  for (size_t i = 0; i < pool.size(); ++i) customers.push_back(world.get<Customer>("customer" + std::to_string(i)));
  for (size_t i = 0; i < sections.size(); ++i) {
    const std::string n = std::to_string(i);
    // Flattened in section order: with two shelves in section 0, shelves[2] is "shelf10", the
    // first of section 1.
    for (size_t j = 0; j < sections[i].shelves.size(); ++j)
      shelves.push_back(world.get<InventoryStack>("shelf" + n + std::to_string(j)));
    counters.push_back(world.get<CashCounter>("counter" + n));
    stacks.push_back(world.get<CashStack>("cash" + n));
    cashierAreas.push_back(world.get<PlayerAsAcashier>("counter" + n + ".area"));
  }
  exit = world.obj("exit");
  exitPoint = world.obj("exitPoint");
  player = world.obj("player");
  playerCash = world.get<Player>("player")->playerCash;
  sounds = world.get<CountingSounds>("sounds");
}

// One flat list over the shelves, locked ones included. With three places each, place 2 of shelf 1
// is at index 5; shelves with other numbers of places shift the indexes after them.
std::vector<bool> ShopFloor::freePlaces() const {
  std::vector<bool> out;
  for (auto* s : shelves)
    for (auto& p : s->points) out.push_back(p.isAvailable);
  return out;
}

// Empty handles are skipped, and an empty list gives false.
bool anyShown(const std::vector<Handle<SceneObject>>& objects) {
  for (SceneObject* o : objects)
    if (o && o->activeSelf()) return true;
  return false;
}

}  // namespace sf::test
