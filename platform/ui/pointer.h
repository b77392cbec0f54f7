#pragma once
#include <functional>
#include <vector>

#include "platform/engine/event.h"
#include "platform/engine/object.h"

namespace sf {

class Engine;

struct PointerEvent {
  Vec2 position{0.f};
  Vec2 delta{0.f};
  Vec2 pressPosition{0.f};
  int button = 0;
  SceneObject* over = nullptr;  // the widget under the pointer, if any
};

enum class PointerEventKind { enter, exit, down, up, click, beginDrag, drag, endDrag };

// Implemented by components that react to the pointer on their widget (or a widget below).
class PointerHandler {
 public:
  virtual ~PointerHandler() = default;
  virtual void onPointerEnter(const PointerEvent&) {}
  virtual void onPointerExit(const PointerEvent&) {}
  virtual void onPointerDown(const PointerEvent&) {}
  virtual void onPointerUp(const PointerEvent&) {}
  virtual void onPointerClick(const PointerEvent&) {}
  virtual void onBeginDrag(const PointerEvent&) {}
  virtual void onDrag(const PointerEvent&) {}
  virtual void onEndDrag(const PointerEvent&) {}
};

// Pointer events bound to callbacks, one entry per kind of event. A callback added for another
// component ends when that component is destroyed.
class PointerEventTrigger : public Component, public PointerHandler {
  SF_COMPONENT(PointerEventTrigger)
 public:
  using Callback = std::function<void(const PointerEvent&)>;
  struct Entry {
    PointerEventKind kind = PointerEventKind::click;
    Event<const PointerEvent&> callbacks;
  };
  std::vector<Entry> triggers;

  void add(PointerEventKind kind, Callback cb);
  void add(PointerEventKind kind, const Component& owner, Callback cb);

  void onPointerEnter(const PointerEvent& e) override { fire(PointerEventKind::enter, e); }
  void onPointerExit(const PointerEvent& e) override { fire(PointerEventKind::exit, e); }
  void onPointerDown(const PointerEvent& e) override { fire(PointerEventKind::down, e); }
  void onPointerUp(const PointerEvent& e) override { fire(PointerEventKind::up, e); }
  void onPointerClick(const PointerEvent& e) override { fire(PointerEventKind::click, e); }
  void onBeginDrag(const PointerEvent& e) override { fire(PointerEventKind::beginDrag, e); }
  void onDrag(const PointerEvent& e) override { fire(PointerEventKind::drag, e); }
  void onEndDrag(const PointerEvent& e) override { fire(PointerEventKind::endDrag, e); }

 private:
  void fire(PointerEventKind kind, const PointerEvent& e);
};

// Turns pointer positions and presses into widget events: enter / exit as the pointer moves
// between widgets, drag start / drag / drag end once a press moves far enough, and clicks on
// buttons. Fed by the window or by scripts, in widget space; what it is fed is told to the
// engine's InputRecorder, with the dispatcher's serial number to tell dispatchers apart.
class PointerDispatcher {
 public:
  explicit PointerDispatcher(Engine& engine);

  float dragThreshold = 10.f;  // pixels a press must travel to become a drag

  void move(Vec2 position);
  void press(Vec2 position, int button = 0);
  void release(Vec2 position, int button = 0);

  // The topmost widget that takes pointer hits at the position, or null.
  SceneObject* hitTest(Vec2 position) const;
  SceneObject* hovered() const;
  bool dragging() const { return dragging_; }
  // Unique among the dispatchers of this process.
  uint64_t serial() const { return serial_; }

 private:
  PointerEvent event(Vec2 position) const;
  void updateHover(Vec2 position);
  // The nearest object at or above `o` with pointer handlers.
  static SceneObject* handlerOwner(SceneObject* o);
  template <class F>
  void eachHandler(Handle<SceneObject> o, F&& f);

  Engine& engine_;
  uint64_t serial_;
  Vec2 pos_{0.f};
  Vec2 pressPos_{0.f};
  int button_ = 0;
  bool pressed_ = false;
  bool dragging_ = false;
  Handle<SceneObject> hover_;
  Handle<SceneObject> pressObj_;
  Handle<SceneObject> dragObj_;
};

}  // namespace sf
