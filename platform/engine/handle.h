#pragma once
// Checked handles: a reference to a scene object or a component that reads as empty once its
// target is destroyed, instead of pointing at freed memory.
//
// Every scene object and component holds a life id, a slot in one table plus the generation
// the slot had when the target took it. Destroying the target moves the slot's generation on,
// so every id handed out before reads as dead; a later occupant of the slot gets the new
// generation. Reading a handle costs one table load and one compare.
#include <cstdint>
#include <cstddef>
#include <type_traits>
#include <vector>

namespace sf {

class Component;
class SceneObject;

struct LifeId {
  std::uint32_t slot = 0;
  std::uint32_t gen = 0;  // 0: never alive
  bool operator==(const LifeId&) const = default;
};

class LifeTable {
 public:
  static LifeId acquire();
  // The id reads as dead from now on; releasing a dead id does nothing.
  static void release(LifeId id);
  static bool alive(LifeId id) { return id.gen != 0 && gens_[id.slot] == id.gen; }
  // Slots in use, for tests and benchmarks.
  static std::size_t live();

 private:
  static inline std::vector<std::uint32_t> gens_{0};  // slot 0 is never handed out
  static inline std::vector<std::uint32_t> free_;
};

// What every handle target carries. Released at destruction at the latest; the engine
// releases it earlier, when the target is destroyed.
class Lifetime {
 public:
  Lifetime() : id_(LifeTable::acquire()) {}
  ~Lifetime() { LifeTable::release(id_); }
  Lifetime(const Lifetime&) = delete;
  Lifetime& operator=(const Lifetime&) = delete;
  LifeId id() const { return id_; }
  void end() { LifeTable::release(id_); }

 private:
  LifeId id_;
};

LifeId lifeOf(const SceneObject* o);
LifeId lifeOf(const Component* c);

// A reference to a SceneObject or to a component type (or an interface a component
// implements). Converts to T* so call sites read like plain pointers; empty once the target
// is destroyed.
template <class T>
class Handle {
 public:
  Handle() = default;
  Handle(std::nullptr_t) {}
  Handle(T* p) : p_(p), id_(p ? idOf(p) : LifeId{}) {}
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  Handle(const Handle<U>& o) : Handle(static_cast<T*>(o.get())) {}

  T* get() const { return LifeTable::alive(id_) ? p_ : nullptr; }
  operator T*() const { return get(); }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  // True for a handle that was set and whose target is gone.
  bool expired() const { return p_ && !LifeTable::alive(id_); }
  void reset() { *this = Handle(); }
  LifeId id() const { return id_; }

  friend bool operator==(const Handle& a, const Handle& b) { return a.get() == b.get(); }
  friend bool operator==(const Handle& a, const T* b) { return a.get() == b; }
  friend bool operator==(const Handle& a, T* b) { return a.get() == b; }  // exact: no built-in compare competes
  friend bool operator==(const Handle& a, std::nullptr_t) { return a.get() == nullptr; }

 private:
  static LifeId idOf(T* p) {
    if constexpr (std::is_base_of_v<Component, T> || std::is_same_v<T, SceneObject>) {
      return lifeOf(p);
    } else {
      // An interface: the component that implements it carries the life.
      const auto* c = dynamic_cast<const Component*>(p);
      return c ? lifeOf(c) : LifeId{};
    }
  }

  T* p_ = nullptr;
  LifeId id_;
};

}  // namespace sf
