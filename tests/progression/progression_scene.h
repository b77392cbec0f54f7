#pragma once
// The progression's test worlds: the play scene's game manager over the shipped wallet and the
// shipped player, with the test's own objects beside them. What the game ships no template or
// record for yet (unlock pads and their records, upgrade rows) is written here as a designer
// would write it. Also a stand-in for the ads manager's rewarded video.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/services/character_motor.h"
#include "platform/services/device.h"
#include "platform/services/preferences.h"
#include "progression/onner_objects.h"
#include "progression/rewarded_video.h"
#include "tests/support/fixture.h"
#include "tests/support/store_scene.h"

namespace sf::test {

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

// A cash record of the test's own at "inventory/<id>.json", saved to "/<id>.save", holding
// `amount` already.
inline InventoryObject* cashRecord(Engine& e, const std::string& id, int amount) {
  return stock(e, "inventory/" + id + ".json", amount, "items/cash.json");
}

// An unlock pad `id` at `x`: its volume, bar, label, captions and the point 3 m behind it that
// it pulls the player to, and a cash record of its own holding `stored` already. `fields` adds
// to the pad's fields.
inline json pad(Engine& e, const std::string& id, OnnerType kind, int price, int stored, float x,
                json fields = json::object()) {
  cashRecord(e, id, stored);
  json f = {{"typeOfObj", enumName(kind)},
            {"price", price},
            {"item", {{"Name", "Cash"}, {"Id", 0}}},
            {"cashInventory", "@inventory/" + id + ".json"},
            {"priceSlider", "#" + id + "Bar/Slider"},
            {"remaintext", "#" + id + "Label/Text"},
            {"roomShowText", "#" + id + "RoomCaption"},
            {"cashCounterText", "#" + id + "CounterCaption"},
            {"playerLerpPos", "#" + id + "Lerp"}};
  f.update(fields);
  json p = {{"id", id}, {"position", {x, 0, 0}}};
  p["components"] = json::array({json::parse(R"({ "type": "Collider", "fields": {
                                      "isTrigger": true, "center": [0, 1, 0], "size": [2, 2, 2] } })"),
                                  {{"type", "OnnerObjects"}, {"fields", f}}});
  p["children"] = json::array({{{"id", id + "Bar"}, {"components", json::array({{{"type", "Slider"}}})}},
                               {{"id", id + "Label"}, {"components", json::array({{{"type", "Text"}}})}},
                               {{"id", id + "RoomCaption"}, {"active", false}},
                               {{"id", id + "CounterCaption"}, {"active", false}},
                               {{"id", id + "Lerp"}, {"position", {0, 0, 3}}}});
  return p;
}

// The play scene for these tests: the game manager (`gmFields` added to its fields) over the
// shipped wallet holding `walletAmount`, the shipped player standing far off (`playerParts`
// added to its placement), the counting sound manager, the camera and `objects`. Recorded
// haptics; no first-play grant.
class Play {
 public:
  Play(Engine& engine, int walletAmount, json objects, json gmFields = json::object(),
       json playerParts = json::object(), const Registry& registry = Registry::global())
      : e(engine),
        world(engine, scene(walletAmount, std::move(objects), std::move(gmFields), std::move(playerParts)), "Gameplay",
              registry) {
    gm = world.get<GameManager>("gm");
    wallet = gm->cashInventory;
    player = world.get<Player>("player");
    playerObj = &player->object();
    motor = world.get<CharacterMotor>("player");
    cashFx = player->playerCash;
    sounds = world.get<CountingSounds>("sounds");
  }

  Engine& e;
  std::shared_ptr<RecordingHaptics> haptics = std::make_shared<RecordingHaptics>();
  World world;
  GameManager* gm = nullptr;
  InventoryObject* wallet = nullptr;
  Player* player = nullptr;
  SceneObject* playerObj = nullptr;
  CharacterMotor* motor = nullptr;
  ParticleEffect* cashFx = nullptr;
  CountingSounds* sounds = nullptr;

  template <class T>
  T* get(std::string_view key) const {
    return world.get<T>(key);
  }
  SceneObject* obj(std::string_view key) const { return world.obj(key); }
  void stand(const SceneObject* at) { playerObj->setPosition(at->position()); }
  void stand(std::string_view key) { stand(obj(key)); }
  void away() { playerObj->setPosition(kAway); }
  static constexpr Vec3 kAway{0, 0, -50};

 private:
  std::string scene(int walletAmount, json objects, json gmFields, json playerParts) {
    e.setService<Haptics>(haptics);
    e.service<PreferenceStore>()->setInt("ftp", 1);
    stock(e, "inventory/wallet.json", walletAmount, "items/cash.json");
    json parts = {{"fields", {{"CharacterMotor", {{"readInput", false}}}}}};
    parts.merge_patch(playerParts);
    json all = json::array({gameManager(std::move(gmFields)), test::player(kAway, parts), soundManager(),
                            mainCamera()});
    for (json& o : objects) all.push_back(std::move(o));
    return all.dump(1);
  }
};

}  // namespace sf::test
