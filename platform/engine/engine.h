#pragma once
// The engine: the frame loop and its clock, scene loading and the objects kept across loads,
// physics steps, timed routines and scheduled calls, services, and observers of frames and scenes.
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "platform/engine/asset.h"
#include "platform/engine/object.h"
#include "platform/engine/physics.h"
#include "platform/engine/random.h"
#include "platform/engine/result.h"
#include "platform/engine/scene.h"

namespace sf {

struct FrameTime {
  double time = 0;            // scaled game time since the engine started
  double unscaledTime = 0;    // real time since the engine started
  float delta = 0;            // scaled time of this frame (capped), or the step inside a physics step
  float unscaledDelta = 0;    // real time of this frame
  float speed = 1;            // game speed
  uint64_t frame = 0;         // frames run
  uint64_t physicsSteps = 0;  // physics steps run
  bool inPhysicsStep = false;
};

class Engine {
 public:
  static constexpr float kPhysicsStep = 0.02f;
  static constexpr float kMaxFrameTime = 0.333f;

  Engine();
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // The engine that is running (the last one made and not yet destroyed).
  static Engine* current();

  // --- time ---
  const FrameTime& time() const { return time_; }
  float deltaTime() const { return time_.delta; }
  double now() const { return time_.time; }
  float speed() const { return time_.speed; }
  void setSpeed(float s) { time_.speed = s < 0 ? 0 : s; }
  // While paused the game stands still, as on a phone under a full-screen ad: scaled time,
  // first activations, physics, hooks, routines, scheduled calls and background loads wait;
  // real time runs on and the frame observers still run. The game speed is not touched.
  void setPaused(bool paused) { paused_ = paused; }
  bool paused() const { return paused_; }

  // Runs one frame whose real duration is `realDt` seconds.
  void frame(float realDt);
  // Runs frames of `realDt` until `seconds` of game time have passed (at least one frame); while
  // paused, game time stands still, so something must end the pause.
  void runFor(double seconds, float realDt = 1.f / 60.f);
  // Runs `n` frames of `realDt`.
  void frames(int n, float realDt = 1.f / 60.f);

  // --- random ---
  Random& random() { return random_; }

  // --- physics ---
  PhysicsWorld& physics() { return physics_; }

  // --- scenes ---
  void registerScene(const std::string& name, SceneFactory factory);
  // Another name for a registered scene.
  void registerAlias(const std::string& alias, const std::string& name);
  bool hasScene(const std::string& name) const;
  std::vector<std::string> sceneNames() const;
  // Loads at once. Inside a frame the switch happens at the end of that frame. A failed load
  // keeps the current scene, logs the error and returns it.
  Status loadScene(const std::string& name);
  // Loads in the background over the next frames.
  std::shared_ptr<SceneLoad> loadSceneAsync(const std::string& name);
  Scene* scene() const { return scene_.get(); }
  // The first load of this engine that failed (at once or in the background), if one did: a
  // run that nobody watches stops on it rather than stay where it was.
  const std::optional<Error>& failedLoad() const { return failedLoad_; }
  // For scenes written in code: an empty scene to fill, then start() runs its hooks.
  Scene& beginScene(const std::string& name);
  void startScene();
  // Creates an object in the running scene (hooks run as components are added).
  SceneObject* create(std::string name, SceneObject* parent = nullptr);
  void destroy(SceneObject* o);
  // Objects that survive loads.
  const std::vector<std::unique_ptr<SceneObject>>& keptObjects() const { return kept_; }
  // Every object of the current scene and the kept ones.
  std::vector<SceneObject*> allObjects() const;
  // Calls `fn(T&)` for every component whose type is exactly T (not derived from it) on the
  // objects of the current scene and the kept ones, in the order they were attached; none of
  // a destroyed object or of a scene still loading. No cast and no scan of other components:
  // checks that run every frame look up their types this way. `fn` only reads: it attaches and
  // destroys nothing.
  template <class T, class F>
  void forEachOfType(F&& fn) const {
    static const size_t slot = nextTypeSlot();
    const std::vector<Component*>* list = ofType(slot, std::type_index(typeid(T)));
    for (size_t i = 0; i < list->size(); ++i)
      if (Component* c = (*list)[i]; inPlay(*c)) fn(*static_cast<T*>(c));
  }
  template <class T>
  std::vector<T*> allOfType() const {
    std::vector<T*> out;
    forEachOfType<T>([&](T& t) { out.push_back(&t); });
    return out;
  }

  // --- data assets ---
  AssetStore& assets() { return assets_; }

  // --- services (platform interfaces with real back ends or test doubles) ---
  // The interface is named explicitly (setService<Haptics>(...)), so a back end is never filed
  // under its own class by mistake.
  template <class T>
  void setService(std::type_identity_t<std::shared_ptr<T>> s) {
    services_[std::type_index(typeid(T))] = std::move(s);
    ++servicesSet_;
  }
  // Asked many times a frame: the answer is kept per type until a service is set again.
  template <class T>
  T* service() const {
    static const size_t slot = nextTypeSlot();
    return static_cast<T*>(serviceAt(slot, std::type_index(typeid(T))));
  }
  // The engine's T, made (default-constructed) the first time it is asked for: state that a
  // layer keeps per engine rather than per process.
  template <class T>
  T& serviceMade() {
    if (T* t = service<T>()) return *t;
    auto made = std::make_shared<T>();
    setService<T>(made);
    return *made;
  }

  // --- application ---
  void quit();  // calls onQuit on every active behaviour, then quitRequested() holds
  bool quitRequested() const { return quit_; }

  // Hooks called after each frame (drawing, autopilot, scripts).
  int addFrameObserver(std::function<void()> fn);
  void removeFrameObserver(int id);
  // Services that step once a frame, after the physics steps and before the frame hooks (the
  // navigation crowd), in the order added; not while paused.
  int addFrameStepper(std::function<void()> fn);
  void removeFrameStepper(int id);
  // Hooks called each time a scene takes over, once its start-up hooks have run: services
  // that prepare something per scene (the navigation mesh) do it while the scene loads rather
  // than at its first use in play.
  int addSceneObserver(std::function<void(Scene&)> fn);
  void removeSceneObserver(int id);

  // True while a scene's start-up hooks run (its first activations included).
  bool sceneStarting() const { return starting_; }

  // Test and benchmark view.
  size_t pendingFirstActivations() const { return startQueue_.size(); }
  size_t routineCount() const { return routines_.size(); }

 private:
  friend class Component;
  friend class SceneObject;
  friend class Scene;

  struct RoutineEntry {
    Routine::Handle handle;
    Component* owner;
    double wakeAt;
    uint64_t readyFrame;
    bool killed;
    bool running;
  };
  struct Scheduled {
    Component* owner;
    std::string name;
    double due;
    uint64_t seq;
    std::function<void()> fn;
  };

  // hooks plumbing
  void componentAttached(Component* c);
  void liven(Component* c);
  void unliven(Component* c);
  void leaveFrameList(Component* c);
  void runStarts();
  void runRoutines();
  void runScheduled();
  void runObservers();
  static void runAll(const std::map<int, std::shared_ptr<std::function<void()>>>& hooks, std::vector<int>& ids);
  void endFrame();
  void runFrameEnd();
  bool suspendRoutine(Routine::Handle h, Component* owner);
  void armWait(RoutineEntry& e);
  void killRoutines(Component* owner);
  void forgetComponent(Component* c);
  void startStaged(std::unique_ptr<Scene> staged);
  void advanceLoad();
  void compactFrameList();
  // A walk of one frame hook: those that left it are holes until the frame ends.
  struct HookWalk {
    std::vector<Component*> list;
    size_t holes = 0;
  };
  static void joinWalk(HookWalk& w, int Component::*slot, Component* c);
  static void leaveWalk(HookWalk& w, int Component::*slot, Component* c);
  static void compactWalk(HookWalk& w, int Component::*slot);
  void leaveHookWalks(Component* c, uint8_t hooks);
  void finishDestroys();
  // The list of a type; `slot` (one per type, from nextTypeSlot) spares the lookup by name.
  const std::vector<Component*>* ofType(size_t slot, std::type_index t) const;
  static size_t nextTypeSlot();
  void* serviceAt(size_t slot, std::type_index t) const;
  bool inPlay(const Component& c) const;
  uint32_t nextObjectId() { return ++lastObjectId_; }

  FrameTime time_;
  double accumulator_ = 0;
  Random random_;
  PhysicsWorld physics_;
  AssetStore assets_;
  std::map<std::type_index, std::shared_ptr<void>> services_;
  struct KnownService {
    uint64_t at = 0;  // servicesSet_ when it was looked up
    void* service = nullptr;
  };
  mutable std::vector<KnownService> knownServices_;  // by type slot
  uint64_t servicesSet_ = 1;

  std::map<std::string, SceneFactory> sceneFactories_;
  std::map<std::string, std::string> aliases_;
  std::unique_ptr<Scene> scene_;
  std::unique_ptr<Scene> building_;
  std::vector<std::unique_ptr<SceneObject>> kept_;
  std::shared_ptr<SceneLoad> load_;
  std::string pendingLoad_;
  bool inFrame_ = false;
  bool starting_ = false;  // a scene's start-up hooks are running

  std::vector<Component*> frameList_;
  int stepHooked_ = 0;  // of frameList_, those that may still have a physics-step hook
  mutable std::unordered_map<std::type_index, std::vector<Component*>> byType_;  // lists never move
  mutable std::vector<const std::vector<Component*>*> bySlot_;
  size_t frameHoles_ = 0;
  HookWalk frameWalk_, lateWalk_;  // of frameList_, in its order
  std::deque<Component*> startQueue_;
  std::vector<RoutineEntry> routines_;
  std::vector<Scheduled> scheduled_;
  uint64_t scheduleSeq_ = 0;
  struct FrameEnd {
    Component* owner;
    std::function<void()> fn;
  };
  std::vector<FrameEnd> frameEnd_;
  std::vector<SceneObject*> toDestroy_;
  std::map<int, std::shared_ptr<std::function<void()>>> frameObservers_;
  std::map<int, std::shared_ptr<std::function<void()>>> frameSteppers_;
  std::vector<int> observerIds_, stepperIds_;
  std::map<int, std::shared_ptr<std::function<void(Scene&)>>> sceneObservers_;
  int lastObserverId_ = 0;
  uint32_t lastObjectId_ = 0;
  bool quit_ = false;
  bool paused_ = false;
  std::optional<Error> failedLoad_;
  Engine* previous_ = nullptr;
};

// Loads a scene by name through the running engine (for behaviours).
inline Engine& Component::engine() const { return object_->engine(); }

// Asked for every component a per-frame check visits.
inline bool Engine::inPlay(const Component& c) const {
  const SceneObject& o = *c.object_;
  return !o.destroyed_ && (o.keep_ || (o.scene_ && o.scene_ == scene_.get()));
}

}  // namespace sf
