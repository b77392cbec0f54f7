#pragma once
// A player simulation: it looks at the scene, chooses what a sensible player would do next
// (stock an emptying shelf, bill a queue, collect cash) and does it through the same input a
// person uses: the movement stick that drives the character motor, and the trigger volumes the
// character walks into. Outside play, and home from play now and then, it goes through the
// menus as a person does (menu_pilot.h).
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "autopilot/menu_pilot.h"
#include "carriers/steering.h"
#include "platform/engine/handle.h"
#include "platform/engine/math.h"

namespace sf {

class Engine;
class SceneObject;
class Collider;
class Component;

struct StoreStats;
class AdWatcher;

class Autopilot {
 public:
  explicit Autopilot(Engine& engine, MenuPilotOptions menus = {});
  ~Autopilot();
  Autopilot(const Autopilot&) = delete;
  Autopilot& operator=(const Autopilot&) = delete;

  // Decides and steers after every frame until destroyed.
  void attach();

  enum class Task { idle, pick, stock, serve, collect };
  Task task() const { return task_; }
  std::string describe() const;  // what it is doing, for progress lines
  const SceneObject* target() const { return target_; }  // the volume it heads for, or null
  const StoreStats& stats() const;
  // Consent form, full-screen ads and offers of rewarded videos (ad_watcher.h).
  const AdWatcher& ads() const { return *ads_; }
  // The splash, the menus and the home button.
  MenuPilot& menus() { return *menus_; }
  const MenuPilot& menus() const { return *menus_; }

  // A stall is a broken rule: no progress of any kind (a customer billed, a unit picked or
  // stocked, cash collected) for `kStallAfter` game seconds while there is work the player
  // could do. Empty while it plays; once set it stays, and `onStall` hears it once.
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

  Engine& engine_;
  std::unique_ptr<AdWatcher> ads_;
  std::unique_ptr<MenuPilot> menus_;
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
  std::array<int, 4> progress_{-1, -1, -1, -1};  // served, stocked, collected, carried
  double progressAt_ = 0;
  double workLookedAt_ = -1;
  std::string stall_;
  std::function<void(const std::string&)> onStall_;
};

}  // namespace sf
