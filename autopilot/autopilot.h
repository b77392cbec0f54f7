#pragma once
// A player simulation: it looks at the scene, chooses what a sensible player would do next
// (follow the tutorial, stock an emptying shelf, bill a queue, collect cash, buy what it can
// afford, take the courier's offer) and does it through the same input a person uses: the
// movement stick that drives the character motor, the trigger volumes the character walks
// into, and taps on the buttons it sees. Outside play, and home from play now and then, it
// goes through the menus as a person does (menu_pilot.h).
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "autopilot/menu_pilot.h"
#include "carriers/steering.h"
#include "platform/engine/handle.h"
#include "platform/engine/math.h"
#include "platform/engine/random.h"

namespace sf {

class Engine;
class SceneObject;
class Collider;
class Component;

struct StoreStats;
struct Ledger;
struct Purchase;
class AdWatcher;
class Spender;

class Autopilot {
 public:
  explicit Autopilot(Engine& engine, MenuPilotOptions menus = {});
  ~Autopilot();
  Autopilot(const Autopilot&) = delete;
  Autopilot& operator=(const Autopilot&) = delete;

  // Decides and steers after every frame until destroyed.
  void attach();

  enum class Task { idle, pick, stock, serve, collect, pay, video, shop, courier };
  Task task() const { return task_; }
  std::string describe() const;  // what it is doing, for progress lines
  const SceneObject* target() const { return target_; }  // the volume it heads for, or null
  const StoreStats& stats() const;
  // Consent form, full-screen ads and offers of rewarded videos (ad_watcher.h).
  const AdWatcher& ads() const { return *ads_; }
  // The splash, the menus and the home button.
  MenuPilot& menus() { return *menus_; }
  const MenuPilot& menus() const { return *menus_; }
  // What it bought and when, and how far the tutorial is (spending.h).
  const Ledger& ledger() const;
  // The courier's offers answered, and of them taken.
  int courierOffers() const { return courierOffers_; }
  int courierTaken() const { return courierTaken_; }

  // A stall is a broken rule: no progress of any kind (a customer billed, a unit picked or
  // stocked, cash collected or spent, a video watched, a step nearer a pad, station or the
  // courier) for `kStallAfter` game seconds while there is work the player could do; saving
  // up while the store runs is progress of the store. Empty while it plays; once set it
  // stays, and `onStall` hears it once.
  static constexpr double kStallAfter = 180;
  const std::string& stall() const { return stall_; }
  void onStall(std::function<void(const std::string&)> fn) { onStall_ = std::move(fn); }

 private:
  void tick();
  void choose();
  bool taskDone() const;
  void steer();
  SceneObject* me() const;
  Collider* myCollider() const;
  bool touching(const SceneObject* target) const;
  void forget();
  void watchProgress();
  bool workWaiting() const;
  // Makes `t` the task, heading for `target`; returns true.
  bool take(Task t, SceneObject* target, Component* subject);
  // Sets out to buy `p` (a pad to stand on, a station to shop at).
  void setOut(const Purchase& p);
  // The courier's offer and the walk to him; true when that is the task now.
  bool answerCourier();
  // The tutorial's current task when it is one of the autopilot's actions.
  bool followTutorial();
  // Shelves whose section has its worker hired: they are the worker's to fill.
  bool leftToWorker(const Component& shelf) const;

  Engine& engine_;
  std::unique_ptr<AdWatcher> ads_;
  std::unique_ptr<MenuPilot> menus_;
  std::unique_ptr<Spender> spender_;
  Random rng_;
  int observer_ = -1;
  Task task_ = Task::idle;
  // Handles: a scene load or a destroy empties them, and the task is chosen afresh.
  Handle<SceneObject> target_;  // the volume to stand in
  Handle<Component> subject_;   // the shelf, counter or stack concerned
  double taskStarted_ = 0;
  double lastChoice_ = -1;
  PlannedWalk walk_;
  Vec3 lastPos_{0.f};
  double lastMoved_ = 0;
  // served, stocked, collected, carried, spent, rewards, steps nearer an errand's end
  std::array<int, 7> progress_{-1, -1, -1, -1, -1, -1, -1};
  Handle<SceneObject> errandTo_;  // where the last errand led
  float nearest_ = 0;             // flat metres to its end, the least so far
  int nearer_ = 0;
  // The courier's visit: answered already, and when to try his volume again.
  bool courierAnswered_ = false;
  double courierRetryAt_ = 0;
  int courierOffers_ = 0, courierTaken_ = 0;
  double progressAt_ = 0;
  double workLookedAt_ = -1;
  std::string stall_;
  std::function<void(const std::string&)> onStall_;
};

}  // namespace sf
