#include "platform/ui/pointer.h"

#include <algorithm>
#include <atomic>
#include <unordered_set>

#include "platform/data/registry.h"
#include "platform/engine/engine.h"
#include "platform/services/input_recorder.h"
#include "platform/ui/widgets.h"

namespace sf {

// No designer fields: its entries are bound in code (the inventory panel's slots).
SF_REGISTER_TYPE(PointerEventTrigger);

namespace {
Event<const PointerEvent&>& entryFor(std::vector<PointerEventTrigger::Entry>& triggers, PointerEventKind kind) {
  for (auto& e : triggers)
    if (e.kind == kind) return e.callbacks;
  triggers.push_back({kind, {}});
  return triggers.back().callbacks;
}
}  // namespace

void PointerEventTrigger::add(PointerEventKind kind, Callback cb) {
  if (cb) entryFor(triggers, kind).add(std::move(cb));
}

void PointerEventTrigger::add(PointerEventKind kind, const Component& owner, Callback cb) {
  if (cb) entryFor(triggers, kind).add(owner, std::move(cb));
}

void PointerEventTrigger::fire(PointerEventKind kind, const PointerEvent& e) {
  if (!isActiveAndEnabled()) return;
  // One entry per kind; the event runs over a snapshot, so a callback may destroy this trigger.
  for (auto& entry : triggers)
    if (entry.kind == kind) return entry.callbacks.raise(e);
}

namespace {

bool takesHits(const SceneObject& o) {
  for (auto& c : o.components()) {
    if (!c->enabled()) continue;
    if (auto* img = dynamic_cast<const Image*>(c.get())) {
      if (img->raycastTarget) return true;
    } else if (auto* txt = dynamic_cast<const Text*>(c.get())) {
      if (txt->raycastTarget) return true;
    } else if (dynamic_cast<const PointerHandler*>(c.get()) || dynamic_cast<const Button*>(c.get())) {
      return true;
    }
  }
  return false;
}

// Widgets in the 3D world are not on the screen's plane.
bool inWorld(const SceneObject& o) {
  for (const SceneObject* x = &o; x; x = x->parent())
    if (const WorldCanvas* c = x->get<WorldCanvas>(); c && c->enabled()) return true;
  return false;
}

// Whether `a` is drawn after `b`: later in the walk of the scene's trees, roots in the engine's
// order, each object before its children, children in order.
bool drawsAfter(const Engine& engine, const SceneObject& a, const SceneObject& b) {
  std::vector<const SceneObject*> pa, pb;  // root first
  for (const SceneObject* x = &a; x; x = x->parent()) pa.insert(pa.begin(), x);
  for (const SceneObject* x = &b; x; x = x->parent()) pb.insert(pb.begin(), x);
  if (pa.front() != pb.front()) {
    for (const SceneObject* root : engine.allObjects()) {
      if (root == pa.front()) return false;
      if (root == pb.front()) return true;
    }
    return false;
  }
  size_t k = 1;
  while (k < pa.size() && k < pb.size() && pa[k] == pb[k]) ++k;
  if (k == pa.size() || k == pb.size()) return pa.size() > pb.size();  // one holds the other
  const auto& siblings = pa[k - 1]->children();
  return std::find(siblings.begin(), siblings.end(), pa[k]) > std::find(siblings.begin(), siblings.end(), pb[k]);
}

}  // namespace

PointerDispatcher::PointerDispatcher(Engine& engine) : engine_(engine) {
  static std::atomic<uint64_t> last{0};
  serial_ = ++last;
}

SceneObject* PointerDispatcher::hitTest(Vec2 p) const {
  // Only widgets take hits: of those under the point, the one drawn last. A group that lets the
  // pointer through does so for everything below it, except below a group that ignores its
  // parents (the same rule the widgets answer with).
  SceneObject* top = nullptr;
  engine_.forEachOfType<RectTransform>([&](RectTransform& rt) {
    SceneObject& o = rt.object();
    if (o.destroyed() || !o.activeInHierarchy() || !rt.enabled() || !rt.screenRect().contains(p)) return;
    if (!takesHits(o) || inWorld(o) || !PanelGroup::pointerBlockedAt(o)) return;
    if (!top || drawsAfter(engine_, o, *top)) top = &o;
  });
  return top;
}

SceneObject* PointerDispatcher::hovered() const { return hover_; }

SceneObject* PointerDispatcher::handlerOwner(SceneObject* o) {
  for (; o; o = o->parent())
    for (auto& c : o->components())
      if (dynamic_cast<PointerHandler*>(c.get()) && c->isActiveAndEnabled()) return o;
  return nullptr;
}

template <class F>
void PointerDispatcher::eachHandler(Handle<SceneObject> o, F&& f) {
  if (!o) return;
  std::vector<PointerHandler*> hs;
  for (auto& c : o->components())
    if (auto* h = dynamic_cast<PointerHandler*>(c.get()); h && c->isActiveAndEnabled()) hs.push_back(h);
  for (auto* h : hs) {
    if (!o) return;  // a handler destroyed the widget
    f(*h);
  }
}

PointerEvent PointerDispatcher::event(Vec2 position) const {
  PointerEvent e;
  e.position = position;
  e.delta = position - pos_;
  e.pressPosition = pressPos_;
  e.button = button_;
  e.over = hover_;
  return e;
}

void PointerDispatcher::updateHover(Vec2 position) {
  SceneObject* now = hitTest(position);
  SceneObject* before = hover_;
  if (now == before) {
    hover_ = now;
    return;
  }
  // Handles: a handler may destroy widgets further along either chain.
  std::vector<Handle<SceneObject>> oldChain, newChain;
  for (SceneObject* o = before; o; o = o->parent()) oldChain.push_back(o);
  for (SceneObject* o = now; o; o = o->parent()) newChain.push_back(o);
  auto in = [](const std::vector<Handle<SceneObject>>& v, const Handle<SceneObject>& o) {
    return o && std::find(v.begin(), v.end(), o) != v.end();
  };
  // Leave first, so a handler that remembers "the widget under the pointer" ends on the new one.
  hover_ = nullptr;
  PointerEvent e = event(position);
  for (SceneObject* o : oldChain)
    if (!in(newChain, o)) eachHandler(o, [&](PointerHandler& h) { h.onPointerExit(e); });
  hover_ = newChain.empty() ? Handle<SceneObject>() : newChain.front();
  e.over = hover_;
  for (auto it = newChain.rbegin(); it != newChain.rend(); ++it)
    if (!in(oldChain, *it)) eachHandler(*it, [&](PointerHandler& h) { h.onPointerEnter(e); });
}

void PointerDispatcher::move(Vec2 position) {
  RecordedInput told(engine_, {.kind = InputEvent::Kind::widgetMove, .id = serial_, .x = position.x, .y = position.y});
  updateHover(position);
  if (pressed_) {
    if (!dragging_ && glm::length(position - pressPos_) >= dragThreshold) {
      SceneObject* owner = handlerOwner(pressObj_);
      if (owner) {
        dragging_ = true;
        dragObj_ = owner;
        PointerEvent e = event(position);
        e.position = pressPos_;  // the drag starts where the press was
        eachHandler(owner, [&](PointerHandler& h) { h.onBeginDrag(e); });
      }
    }
    if (dragging_ && dragObj_) {
      PointerEvent e = event(position);
      eachHandler(dragObj_, [&](PointerHandler& h) { h.onDrag(e); });
    }
  }
  pos_ = position;
}

void PointerDispatcher::press(Vec2 position, int button) {
  RecordedInput told(engine_, {.kind = InputEvent::Kind::widgetDown, .code = button, .id = serial_, .x = position.x, .y = position.y});
  if (pressed_) return;  // one press at a time
  updateHover(position);
  pos_ = position;
  pressed_ = true;
  dragging_ = false;
  button_ = button;
  pressPos_ = position;
  pressObj_ = hover_;  // empty when an enter handler removed it
  dragObj_ = nullptr;
  PointerEvent e = event(position);
  if (SceneObject* owner = handlerOwner(pressObj_)) eachHandler(owner, [&](PointerHandler& h) { h.onPointerDown(e); });
}

void PointerDispatcher::release(Vec2 position, int button) {
  RecordedInput told(engine_, {.kind = InputEvent::Kind::widgetUp, .code = button, .id = serial_, .x = position.x, .y = position.y});
  if (!pressed_ || button != button_) return;
  if (position != pos_) move(position);
  updateHover(position);
  pressed_ = false;
  PointerEvent e = event(position);
  const Handle<SceneObject> pressed = pressObj_;
  if (SceneObject* owner = handlerOwner(pressed)) eachHandler(owner, [&](PointerHandler& h) { h.onPointerUp(e); });
  if (dragging_) {
    dragging_ = false;
    eachHandler(dragObj_, [&](PointerHandler& h) { h.onEndDrag(e); });
  } else if (pressed && hover_ == pressed) {
    // A click: the nearest button at or above the widget, and click handlers.
    for (SceneObject* o = pressed; o; o = o->parent())
      if (Button* b = o->get<Button>()) {
        b->click();
        break;
      }
    if (SceneObject* owner = handlerOwner(pressed)) eachHandler(owner, [&](PointerHandler& h) { h.onPointerClick(e); });
  }
  pressObj_ = dragObj_ = nullptr;
}

}  // namespace sf
