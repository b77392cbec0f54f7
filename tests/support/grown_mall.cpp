#include "tests/support/grown_mall.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <bit>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "checkout/cash_counter.h"
#include "platform/engine/engine.h"
#include "progression/upgrade_manager.h"
#include "state/game_manager.h"
#include "store/customer.h"
#include "store/room_manager.h"

namespace sf::test {

namespace fs = std::filesystem;
using json = nlohmann::json;

Status startGrownMall(Engine& e, const GameSetup& setup) {
  if (Status st = setUpGame(e, setup); !st) return st;
  if (Status st = e.loadScene("Gameplay"); !st) return st;
  GameManager* gm = GameManager::instance;
  if (!gm) return Error("the play scene has no game manager");
  gm->AddPlayerCash(100000000);
  for (size_t i = 0; i < gm->roomManagers.size(); ++i) gm->unlockRoom(int(i));
  e.frames(2);
  for (RoomManager* r : e.scene()->findAll<RoomManager>()) {
    for (size_t i = 0; i < r->rooms.size(); ++i) {
      Stacks& section = r->rooms[i];
      for (size_t j = 0; j < section.stacks.size(); ++j)
        if (!section.stacks[j].isAvailable) r->StackUnlocked(int(i), int(j));
      section.isCounterAvailable = true;
      if (auto* c = dynamic_cast<Component*>(section.cashCounter.get())) c->object().setActive(true);
      if (section.cashOnner) section.cashOnner->setActive(false);
    }
  }
  for (UpgradeManager* st : e.scene()->findAll<UpgradeManager>())
    for (size_t i = 0; i < st->workers.size(); ++i) {
      if (st->workers[i].toUpgrade == Upgradeable::customer)
        st->UnlockCustomer(int(i));
      else
        st->UnlockCashier(int(i));
    }
  return {};
}

namespace {

// Standing places in front of a shelf: rows of four, two either side of a lane down the middle,
// so that every place borders a lane (that one, or the aisle beside the shelf).
constexpr float kPlaceColumns[] = {-1.6f, -0.9f, 0.9f, 1.6f};
constexpr float kFirstRow = -1.35f;  // metres in front of the shelf, as the shipped places stand
constexpr float kRowPitch = 0.7f;
// Queue places: the shipped line runs from the desk towards the middle of the shop; further
// places snake back and forth behind it, rows a lane apart.
constexpr float kQueuePitch = 0.8f;
constexpr float kQueueRowPitch = 1.3f;
constexpr int kQueueFirstRow = 8;   // places from the desk to where the shipped line ends
constexpr int kQueueRow = 16;       // places of each row behind it
constexpr int kQueueRows = 3;
constexpr int kMaxQueuePlaces = kQueueFirstRow + kQueueRow * kQueueRows;
// The pool waits inside the street door, on a grid (inactive customers take no room).
constexpr int kPoolColumns = 21, kPoolRows = 5;
constexpr float kPoolPitch = 0.5f, kPoolX = -5.f, kPoolZ = -11.8f;

json readJson(const fs::path& p) {
  std::ifstream in(p);
  return json::parse(in, nullptr, true, true);
}

Status writeJson(const fs::path& p, const json& j) {
  std::ofstream out(p, std::ios::trunc);
  out << j.dump(1);
  out.close();
  return out ? Status{} : Status(Error("cannot write " + p.string()));
}

json* childWithId(json& node, const std::string& id) {
  if (!node.contains("children")) return nullptr;
  for (json& c : node["children"])
    if (c.value("id", "") == id) return &c;
  return nullptr;
}

json* componentOfType(json& node, const std::string& type) {
  if (!node.contains("components")) return nullptr;
  for (json& c : node["components"])
    if (c.value("type", "") == type) return &c;
  return nullptr;
}

// Drops the children whose id starts with `prefix` followed by a number.
void dropNumbered(json& node, const std::string& prefix) {
  auto& ch = node["children"];
  json kept = json::array();
  for (json& c : ch) {
    const std::string id = c.value("id", "");
    const bool numbered = id.size() > prefix.size() && id.rfind(prefix, 0) == 0 &&
                          std::all_of(id.begin() + std::ptrdiff_t(prefix.size()), id.end(), ::isdigit);
    if (!numbered) kept.push_back(c);
  }
  ch = kept;
}

Status scaleShelf(json& shelf, int places) {
  json* stack = componentOfType(shelf, "InventoryStack");
  if (!stack) return Error("the Shelf template has no InventoryStack");
  dropNumbered(shelf, "spot");
  json points = json::array();
  const int rows = (places + 3) / 4;
  for (int k = 0; k < places; ++k) {
    const float x = kPlaceColumns[k % 4], z = kFirstRow - kRowPitch * float(k / 4);
    shelf["children"].push_back({{"id", "spot" + std::to_string(k)}, {"position", {x, 0, z}}});
    points.push_back({{"point", "#spot" + std::to_string(k)}});
  }
  (*stack)["fields"]["points"] = points;
  // The shelf's volume reaches over every place: customers take goods only inside it.
  for (json& c : shelf["components"])
    if (c.value("type", "") == "Collider" && c["fields"].value("isTrigger", false)) {
      const float front = kFirstRow - kRowPitch * float(rows - 1) - 0.6f, back = 1.0f;
      c["fields"]["center"] = {0, 1, (front + back) / 2};
      c["fields"]["size"] = {2 * (kPlaceColumns[3] + 0.5f), 2, back - front};
    }
  return {};
}

Status scaleCounter(json& counter, int places, float side) {
  json* cc = componentOfType(counter, "CashCounter");
  if (!cc) return Error("a counter template has no CashCounter");
  dropNumbered(counter, "q");
  json kept = json::array();  // the shipped queue, written once as a repeated "q"
  for (json& c : counter["children"])
    if (c.value("id", "") != "q") kept.push_back(c);
  counter["children"] = kept;
  json names = json::array();
  for (int k = 0; k < places; ++k) {
    float x = 0, z = 0;
    if (k < kQueueFirstRow) {
      x = kQueuePitch * float(k);
    } else {
      const int r = (k - kQueueFirstRow) / kQueueRow + 1, i = (k - kQueueFirstRow) % kQueueRow;
      const float start = kQueuePitch * float(kQueueFirstRow - 1);
      x = r % 2 ? start - kQueuePitch * float(i) : start - kQueuePitch * float(kQueueRow - 1 - i);
      z = kQueueRowPitch * float(r);
    }
    counter["children"].push_back({{"id", "q" + std::to_string(k)}, {"position", {side * x, 0, z}}});
    names.push_back("#q" + std::to_string(k));
  }
  cc->at("fields")["positons"] = names;
  return {};
}

Status scaleRoom(json& room, const MallScale& s) {
  json* rm = componentOfType(room, "RoomManager");
  if (!rm) return Error("the Room template has no RoomManager");
  std::vector<json*> shelves;
  for (json& section : rm->at("fields")["rooms"])
    for (json& shelf : section["stacks"]) shelves.push_back(&shelf);
  if (shelves.empty()) return Error("the Room template has no shelves");
  const int each = s.customersPerRoom / int(shelves.size()), over = s.customersPerRoom % int(shelves.size());
  for (size_t i = 0; i < shelves.size(); ++i) (*shelves[i])["customerCapacity"] = each + (int(i) < over);
  rm->at("fields")["maxCustomersCapicity"] = s.customersPerRoom;
  // The shipped pool is the pattern: its kinds, unit counts and looks repeat.
  std::vector<json> shipped;
  for (int i = 1;; ++i) {
    json* c = childWithId(room, "shopper" + std::to_string(i));
    if (!c) break;
    shipped.push_back(*c);
  }
  if (shipped.empty()) return Error("the Room template has no shoppers");
  dropNumbered(room, "shopper");
  json* spawner = childWithId(room, "spawner");
  json* cs = spawner ? componentOfType(*spawner, "CustomerSpawner") : nullptr;
  if (!cs) return Error("the Room template has no spawner");
  json pool = json::array();
  for (int i = 0; i < s.poolPerRoom; ++i) {
    json c = shipped[size_t(i) % shipped.size()];
    const std::string id = "shopper" + std::to_string(i + 1);
    c["id"] = id;
    const int cell = i % (kPoolColumns * kPoolRows);
    c["position"] = {kPoolX + kPoolPitch * float(cell % kPoolColumns), 0, kPoolZ + kPoolPitch * float(cell / kPoolColumns)};
    room["children"].push_back(c);
    pool.push_back("#" + id + "/Customer");
  }
  cs->at("fields")["customers"] = pool;
  return {};
}

}  // namespace

MallScale scaleFor(int customers) {
  MallScale s;
  constexpr int kShelves = 24, kRooms = 4;
  s.customersPerRoom = (customers + kRooms - 1) / kRooms;
  // One place more than a shelf's share, so that one is always free to be let in at.
  s.placesPerShelf = std::max(3, (customers + kShelves - 1) / kShelves + 1);
  s.queuePlaces = std::clamp(3 * s.placesPerShelf, 6, kMaxQueuePlaces);
  // Room for those walking out while the places fill again.
  s.poolPerRoom = std::max(12, int(std::ceil(customers * 1.3 / kRooms)) + 8);
  s.poolPerRoom += s.poolPerRoom % 2;
  // The pools, the staff and the courier, with the room the crowd makes beside them.
  const int agents = kRooms * s.poolPerRoom + 32;
  if (2 * agents > 1024) s.crowdLimit = int(std::bit_ceil(unsigned(2 * agents)));
  return s;
}

Status writeScaledAssets(const std::string& from, const std::string& to, const MallScale& s) {
  std::error_code ec;
  fs::remove_all(to, ec);
  if (fs::path(to).has_parent_path()) fs::create_directories(fs::path(to).parent_path(), ec);
  fs::copy(from, to, fs::copy_options::recursive, ec);
  if (ec) return Error("cannot copy " + from + " to " + to + ": " + ec.message());
  try {
    const fs::path storeFile = fs::path(to) / "templates/store.json", mallFile = fs::path(to) / "templates/mall.json";
    json store = readJson(storeFile), mall = readJson(mallFile);
    json& st = store["templates"];
    if (s.placesPerShelf > 3)
      if (Status r = scaleShelf(st["Shelf"], s.placesPerShelf); !r) return r;
    if (s.queuePlaces > 6) {
      // The shipped counter's queue runs one way or the other along a line; the longer one
      // turns, so the east sections place a mirrored copy of the counter.
      st["CounterMirrored"] = st["Counter"];
      if (Status r = scaleCounter(st["Counter"], s.queuePlaces, 1.f); !r) return r;
      if (Status r = scaleCounter(st["CounterMirrored"], s.queuePlaces, -1.f); !r) return r;
      json& section = mall["templates"]["Section"];
      section["params"]["counterTemplate"] = "Counter";
      if (json* counter = childWithId(section, "counter")) (*counter)["template"] = "$counterTemplate";
      if (json* right = childWithId(mall["templates"]["Room"], "right")) (*right)["params"]["counterTemplate"] = "CounterMirrored";
    }
    if (Status r = scaleRoom(mall["templates"]["Room"], s); !r) return r;
    if (Status r = writeJson(storeFile, store); !r) return r;
    if (Status r = writeJson(mallFile, mall); !r) return r;
    if (s.crowdLimit > 0) {
      const fs::path sceneFile = fs::path(to) / "scenes/Gameplay.json";
      json scene = readJson(sceneFile);
      for (json& o : scene["objects"])
        if (json* f = componentOfType(o, "NavFloor")) f->at("fields")["maxAgents"] = s.crowdLimit;
      if (Status r = writeJson(sceneFile, scene); !r) return r;
    }
  } catch (const std::exception& x) {
    return Error(std::string("scaling the designer data: ") + x.what());
  }
  return {};
}

int customersIn(Engine& engine) {
  int n = 0;
  engine.forEachOfType<Customer>([&](Customer& c) { n += c.object().activeInHierarchy(); });
  return n;
}

}  // namespace sf::test
