#pragma once
// Events with listeners that end by themselves: a listener added for a component is dropped
// once that component is destroyed, so an event that outlives a scene (the ads manager's
// reward event lives across loads) never calls into freed memory.
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/engine/handle.h"

namespace sf {

namespace detail {
// Listener ids are unique across all events, so an id kept for an event that has gone can never
// remove a listener of another event that took its place.
inline std::uint64_t nextListenerId() {
  static std::uint64_t last = 0;
  return ++last;
}
}  // namespace detail

template <class... A>
class Event {
 public:
  using Fn = std::function<void(A...)>;
  using Id = std::uint64_t;

  // A listener that lives until removed.
  Id add(Fn fn) { return push(LifeId{}, false, std::move(fn)); }
  // A listener that also ends when `owner` is destroyed.
  Id add(const Component& owner, Fn fn) { return push(lifeOf(&owner), true, std::move(fn)); }
  void remove(Id id) {
    std::erase_if(listeners_, [id](const Listener& l) { return l.id == id; });
  }
  // Every listener added for `owner`.
  void removeAll(const Component& owner) {
    const LifeId life = lifeOf(&owner);
    std::erase_if(listeners_, [life](const Listener& l) { return l.owned && l.owner == life; });
  }
  void clear() { listeners_.clear(); }

  // Calls the listeners as they were when the raise began, so a listener may add or remove
  // others; a listener whose owner is destroyed meanwhile is skipped.
  void raise(A... args) {
    prune();
    if (listeners_.empty()) return;
    const std::vector<Listener> snapshot = listeners_;
    for (const Listener& l : snapshot)
      if (!l.owned || LifeTable::alive(l.owner)) (*l.fn)(args...);
  }

  // Live listeners.
  std::size_t size() const {
    std::size_t n = 0;
    for (const Listener& l : listeners_)
      if (!l.owned || LifeTable::alive(l.owner)) ++n;
    return n;
  }
  bool empty() const { return size() == 0; }

  // The functions of the live listeners, in order (the state dump writes bound ones back).
  template <class F>
  void forEach(F&& f) const {
    for (const Listener& l : listeners_)
      if (!l.owned || LifeTable::alive(l.owner)) f(*l.fn);
  }

 private:
  struct Listener {
    Id id;
    LifeId owner;
    bool owned;
    std::shared_ptr<const Fn> fn;  // shared: a snapshot keeps a removed listener callable
  };

  Id push(LifeId owner, bool owned, Fn fn) {
    prune();
    const Id id = detail::nextListenerId();
    listeners_.push_back({id, owner, owned, std::make_shared<const Fn>(std::move(fn))});
    return id;
  }
  void prune() {
    std::erase_if(listeners_, [](const Listener& l) { return l.owned && !LifeTable::alive(l.owner); });
  }

  std::vector<Listener> listeners_;
};

}  // namespace sf
