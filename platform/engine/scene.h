#pragma once
// One loaded scene: the objects it owns and the lookups by key, name, tag and type.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/object.h"
#include "platform/engine/result.h"

namespace sf {

class Engine;

// The objects of one loaded scene. Objects are owned here; the engine runs their hooks.
class Scene {
 public:
  Scene(Engine& engine, std::string name) : engine_(engine), name_(std::move(name)) {}
  ~Scene();

  const std::string& name() const { return name_; }
  Engine& engine() const { return engine_; }

  // Creates an object, inactive in the hierarchy until the scene starts (or at once when the
  // scene is already running).
  SceneObject* create(std::string name, SceneObject* parent = nullptr);
  const std::vector<std::unique_ptr<SceneObject>>& objects() const { return objects_; }
  SceneObject* findByKey(const std::string& key) const;
  SceneObject* find(std::string_view name) const;
  std::vector<SceneObject*> findWithTag(std::string_view tag) const;
  template <class T>
  std::vector<T*> findAll() const {
    std::vector<T*> out;
    for (auto& o : objects_)
      if (!o->destroyed())
        for (auto* c : o->getAll<T>()) out.push_back(c);
    return out;
  }
  template <class T>
  T* findFirst() const {
    for (auto& o : objects_)
      if (!o->destroyed())
        if (auto* c = o->get<T>()) return c;
    return nullptr;
  }
  bool running() const { return running_; }
  // True while the scene's objects are being destroyed because another scene takes over:
  // hooks that run then (deactivation) can tell a teardown from play.
  bool closing() const { return closing_; }
  // Numbers the copies of templates placed in play ("Popup-3"): counted per scene, so that a run
  // repeats whatever ran before it in the same process.
  uint64_t nextCopyNumber() { return ++copies_; }

 private:
  friend class Engine;
  friend class SceneObject;
  std::unique_ptr<SceneObject> release(SceneObject* o);
  void purgeDestroyed();

  Engine& engine_;
  std::string name_;
  std::vector<std::unique_ptr<SceneObject>> objects_;
  bool running_ = false;
  bool closing_ = false;
  uint64_t copies_ = 0;
};

// Builds a scene in stages so that a background load can report progress between frames.
// A stage that fails returns the error that stops the load.
class SceneSource {
 public:
  virtual ~SceneSource() = default;
  virtual Status prepare() { return {}; }  // read and check the data
  virtual Status build(Scene& scene) = 0;  // create objects and components
  virtual Status link(Scene&) { return {}; }  // resolve references between them
};

// A scene source from a function (scenes written in code, tests).
class FunctionSceneSource : public SceneSource {
 public:
  explicit FunctionSceneSource(std::function<void(Scene&)> fn) : fn_(std::move(fn)) {}
  Status build(Scene& scene) override {
    fn_(scene);
    return {};
  }

 private:
  std::function<void(Scene&)> fn_;
};

using SceneFactory = std::function<std::unique_ptr<SceneSource>()>;

// Progress of a background load: rises to 0.9 while the new scene is built, then reaches 1
// and done() when the new scene takes over. A failed load ends with done() and the error in
// status().
class SceneLoad {
 public:
  float progress() const { return progress_; }
  bool done() const { return done_; }
  const Status& status() const { return status_; }
  const std::string& sceneName() const { return name_; }

 private:
  friend class Engine;
  std::string name_;
  std::unique_ptr<SceneSource> source_;
  std::unique_ptr<Scene> staged_;
  int stage_ = 0;
  float progress_ = 0.f;
  bool done_ = false;
  Status status_;
};

}  // namespace sf
