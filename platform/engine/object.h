#pragma once
// Scene objects (name, tag, hierarchy, transform, activation) and the components they carry,
// with the hooks the engine calls on behaviours.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/describe.h"
#include "platform/engine/handle.h"
#include "platform/engine/math.h"
#include "platform/engine/routine.h"

namespace sf {

class Engine;
class Scene;
class SceneObject;
class Collider;
class PhysicsWorld;

// Declares the type name a component is known by in designer data and state dumps, and `Self`
// for its description (describe.h).
#define SF_COMPONENT(Name)                                      \
 public:                                                        \
  using Self = Name;                                            \
  static constexpr const char* kTypeName = #Name;               \
  const char* typeName() const override { return kTypeName; }   \
                                                                \
 private:

// A component of a scene object. Behaviours are components that override the hooks; the
// engine calls them at the moments its rules give (see ARCHITECTURE.md).
class Component {
 public:
  Component() = default;
  virtual ~Component();
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;

  virtual const char* typeName() const = 0;

  SceneObject& object() const { return *object_; }
  Engine& engine() const;

  bool enabled() const { return enabled_; }
  // A disabled component gets no hooks but keeps its state; enabling and disabling an active
  // object's component calls onActivated / onDeactivated.
  void setEnabled(bool on);
  bool isActiveAndEnabled() const { return live_; }

  // Hooks. The per-frame and trigger hooks as they stand here do nothing and note on their
  // first call that the type left them so: the engine calls them no more (an override never
  // calls them).
  virtual void onCreated() {}
  virtual void onActivated() {}
  virtual void onFirstActivated() {}
  virtual void onFrame() { leaveHook(kFrameHook); }
  virtual void onLateFrame() { leaveHook(kLateFrameHook); }
  virtual void onPhysicsStep() { leaveHook(kPhysicsStepHook); }
  virtual void onTriggerEnter(Collider&) { leaveHook(kEnterHook); }
  virtual void onTriggerStay(Collider&) { leaveHook(kStayHook); }
  virtual void onTriggerLeave(Collider&) { leaveHook(kLeaveHook); }
  virtual void onDeactivated() {}
  virtual void onQuit() {}
  virtual void onDestroyed() {}

  // Starts a timed routine owned by this component; it runs at once up to its first wait.
  void startRoutine(Routine r);
  void stopAllRoutines();
  int runningRoutines() const;

  // Calls `fn` once after `delay` seconds of game time, under `name`. Deactivation does not
  // cancel it; destruction and cancelScheduled do.
  void schedule(const std::string& name, double delay, std::function<void()> fn);
  bool isScheduled(std::string_view name) const;
  bool isScheduled() const;
  void cancelScheduled(std::string_view name);
  void cancelScheduled();

  // Calls `fn` once at the end of this frame, after every hook and frame observer and before a
  // scene asked for takes over; outside a frame, at once. Destruction cancels it.
  void atFrameEnd(std::function<void()> fn);

  bool started() const { return started_; }
  LifeId lifeId() const { return life_.id(); }

 protected:
  // For a type that overrides none of the per-frame hooks (physics step, frame, late frame):
  // the engine's per-frame walks then leave it out.
  void noFrameHooks() { frameHooks_ = false; }

 private:
  friend class SceneObject;
  friend class Engine;
  enum Hook : uint8_t {
    kPhysicsStepHook = 1,
    kFrameHook = 2,
    kLateFrameHook = 4,
    kEnterHook = 8,
    kStayHook = 16,
    kLeaveHook = 32,
    kFrameHooks = kPhysicsStepHook | kFrameHook | kLateFrameHook,
  };
  bool hasHook(Hook h) const { return hooks_ & h; }
  // Without any per-frame hook left, the component leaves the engine's per-frame walks.
  void leaveHook(Hook h);
  Lifetime life_;
  friend class PhysicsWorld;
  SceneObject* object_ = nullptr;
  bool enabled_ = true;
  bool created_ = false;
  bool started_ = false;
  bool startPending_ = false;
  bool live_ = false;  // currently counted as activated (object active and enabled)
  bool frameHooks_ = true;
  uint8_t hooks_ = 0xFF;  // the hooks that may do something
  bool inPhysics_ = false;  // a collider in the physics world
  int frameSlot_ = -1;
  // Places in the frame walk and the late-frame walk: each walks only those that still have its hook.
  int onFrameSlot_ = -1;
  int lateSlot_ = -1;
  std::vector<Component*>* typeList_ = nullptr;  // the engine's list of this exact type
};

class SceneObject {
 public:
  SceneObject(Engine& engine, std::string name);
  ~SceneObject();
  SceneObject(const SceneObject&) = delete;
  SceneObject& operator=(const SceneObject&) = delete;

  uint32_t id() const { return id_; }
  LifeId lifeId() const { return life_.id(); }
  // The object's id in its designer file ("" for objects made in code).
  const std::string& key() const { return key_; }
  void setKey(std::string k) { key_ = std::move(k); }

  std::string name;
  std::string tag;

  Engine& engine() const { return *engine_; }
  Scene* scene() const { return scene_; }

  // Hierarchy.
  SceneObject* parent() const { return parent_; }
  const std::vector<SceneObject*>& children() const { return children_; }
  void setParent(SceneObject* p, bool keepWorld = true);
  SceneObject* findChild(std::string_view name) const;
  bool isAncestorOf(const SceneObject* o) const;

  // Activation.
  bool activeSelf() const { return activeSelf_; }
  bool activeInHierarchy() const { return activeInHierarchy_; }
  void setActive(bool on);
  bool destroyed() const { return destroyed_; }

  // Survives scene loads (moves into each next scene).
  void keepAcrossLoads();
  bool keptAcrossLoads() const { return keep_; }

  // Transform: local values relative to the parent, world values through the parents.
  const Vec3& localPosition() const { return localPos_; }
  const Quat& localRotation() const { return localRot_; }
  const Vec3& localScale() const { return localScale_; }
  // A setter that leaves every local value as it was (bit for bit) is no move: the subtree keeps
  // its version, so what is cached on it stays (behaviours set the same pose every frame).
  void setLocalPosition(const Vec3& p);
  void setLocalRotation(const Quat& r);
  void setLocalScale(const Vec3& s);
  void setLocalEuler(const Vec3& degrees);
  Vec3 localEuler() const;

  Vec3 position() const;
  Quat rotation() const;
  Vec3 lossyScale() const;
  Vec3 euler() const;
  void setPosition(const Vec3& world);
  void setRotation(const Quat& world);
  // Both at once: one move for the subtree to hear of, as movers that turn as they go need.
  void setPose(const Vec3& worldPosition, const Quat& worldRotation);
  void setEuler(const Vec3& degrees);
  Vec3 forward() const;
  Vec3 right() const;
  Vec3 up() const;
  void lookAt(const Vec3& target, const Vec3& up = kUp);
  Mat4 localToWorld() const;
  Vec3 transformPoint(const Vec3& local) const;
  Vec3 inverseTransformPoint(const Vec3& world) const;

  // Components.
  template <class T, class... A>
  T* add(A&&... args) {
    auto c = std::make_unique<T>(std::forward<A>(args)...);
    T* raw = c.get();
    attach(std::move(c));
    return raw;
  }
  void attach(std::unique_ptr<Component> c);
  template <class T>
  T* get() const {
    for (auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get())) return t;
    return nullptr;
  }
  template <class T>
  std::vector<T*> getAll() const {
    std::vector<T*> out;
    for (auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    return out;
  }
  template <class T>
  T* getInChildren(bool includeInactive = false) const;
  template <class T>
  T* getInParent() const {
    for (const SceneObject* o = this; o; o = o->parent_)
      if (T* t = o->get<T>()) return t;
    return nullptr;
  }
  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

  // Bumped whenever this object or a parent moves (a move stamps the whole subtree, so reading
  // it costs nothing); world values and colliders' world bounds are cached on it.
  uint64_t transformVersion() const { return version_; }

 private:
  friend class Engine;
  friend class Scene;
  friend class Component;
  friend class PhysicsWorld;
  void moved();
  // Takes the local values and stamps the subtree unless they are the ones it has.
  void place(const Vec3& pos, const Quat& rot);
  void stamp(uint64_t version);
  void refreshActive(bool parentActive);
  void collectSubtree(std::vector<SceneObject*>& out);

  Lifetime life_;
  Engine* engine_;
  Scene* scene_ = nullptr;
  uint32_t id_;
  std::string key_;
  SceneObject* parent_ = nullptr;
  std::vector<SceneObject*> children_;
  std::vector<std::unique_ptr<Component>> components_;
  Vec3 localPos_{0.f};
  Quat localRot_{1.f, 0.f, 0.f, 0.f};
  Vec3 localScale_{1.f};
  uint64_t version_ = 1;
  // World values as of the version they were computed at (0: never).
  mutable Vec3 worldPos_{0.f};
  mutable Quat worldRot_{1.f, 0.f, 0.f, 0.f};
  mutable Vec3 worldScale_{1.f};
  mutable uint64_t worldPosAt_ = 0, worldRotAt_ = 0, worldScaleAt_ = 0;
  bool activeSelf_ = true;
  bool activeInHierarchy_ = false;
  bool destroyed_ = false;
  bool keep_ = false;
  int physicsColliders_ = 0;  // its colliders in the physics world, told when it moves
  uint8_t hooks_ = 0;         // the hooks any of its components may still have (Component::Hook)
};

template <class T>
T* SceneObject::getInChildren(bool includeInactive) const {
  std::vector<const SceneObject*> todo{this};
  while (!todo.empty()) {
    const SceneObject* o = todo.back();
    todo.pop_back();
    if (!includeInactive && !o->activeInHierarchy_) continue;
    if (T* t = o->get<T>()) return t;
    for (auto it = o->children_.rbegin(); it != o->children_.rend(); ++it) todo.push_back(*it);
  }
  return nullptr;
}

}  // namespace sf
