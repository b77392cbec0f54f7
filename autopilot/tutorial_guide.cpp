/*
 * Turns the tutorial's current task into a kind of action and a place to do it, and finds the
 * courier and the buttons of his video panel. It only reads the scene and presses nothing, so the
 * caller does the walking and tapping with what it gets back. Results are looked up anew on each
 * call, so they should be asked for again rather than kept.
 */
#include "autopilot/tutorial_guide.h"

#include <functional>
#include <limits>

#include "autopilot/ad_watcher.h"
#include "carriers/steering.h"
#include "checkout/cash_counter.h"
#include "platform/engine/engine.h"
#include "platform/ui/widgets.h"
#include "progression/cash_man.h"
#include "progression/tutorial_manager.h"
#include "store/inventory_stack.h"
#include "store/object_container.h"

namespace sf {

namespace {

// The active reporter of `taskId` nearest the task's camera target (the one the tutorial points
// at), or null.
template <class T, class Reports>
T* reporter(const Engine& e, const SceneObject* aim, Reports reports) {
  // Without a target every distance is 0, and the strict comparison then keeps the first reporter
  // found.
  T* best = nullptr;
  float bestDistance = std::numeric_limits<float>::max();
  e.forEachOfType<T>([&](T& c) {
    if (!c.object().activeInHierarchy() || !reports(c)) return;
    const float d = aim ? flatDistance(aim->position(), c.object().position()) : 0.f;
    if (d < bestDistance) best = &c, bestDistance = d;
  });
  return best;
}

}  // namespace

TutorialAsk tutorialAsk(const Engine& e) {
  const TutorialManager* t = TutorialManager::instance;
  if (!t || t->tutCompleted || t->savings.isCompleted || !t->object().activeInHierarchy()) return {};
  const Tutorials* task = t->currentTask();
  if (!task) return {};
  const int id = task->taskId;
  const SceneObject* aim = task->targetofcam;
  TutorialAsk ask;
  ask.taskId = id;
  // The order decides when several kinds report the same task: containers first, then stacks, then
  // cash desks. Only when none is active does the task count as a purchase.
  if (auto* c = reporter<ObjectContainer>(e, aim, [&](const ObjectContainer& c) { return c.tutorialLink && c.tutTaskNo == id; })) {
    ask.kind = TutorialAsk::Kind::pick;
    ask.where = &c->object();
  } else if (auto* s = reporter<InventoryStack>(e, aim, [&](const InventoryStack& s) { return s.tutorialLink && s.tutTaskNo == id; })) {
    ask.kind = TutorialAsk::Kind::stock;
    ask.where = &s->object();
    ask.subject = s;
  } else if (auto* a = reporter<PlayerAsAcashier>(e, aim, [&](const PlayerAsAcashier& a) {
               return a.tutorialLink && a.tutTaskNo == id && a.cashDesk && a.cashDesk->object().activeInHierarchy();
             })) {
    ask.kind = TutorialAsk::Kind::serve;
    ask.where = &a->object();
    ask.subject = a->cashDesk.get();
  } else {
    // Pads and staff stations report when something is bought there (spending.h finds them).
    ask.kind = TutorialAsk::Kind::buy;
  }
  return ask;
}

CashMan* waitingCourier(const Engine& e) {
  CashMan* waiting = nullptr;
  e.forEachOfType<CashMan>([&](CashMan& c) {
    // A courier who has paid is left out, so he is not approached twice for one gift.
    if (c.object().activeInHierarchy() && c.canPlayerEnter && !c.goingOut && !c.paid()) waiting = &c;
  });
  return waiting;
}

Button* courierAnswer(const CashMan& courier, bool yes) {
  SceneObject* panel = courier.videoPanel;
  if (!panel || !panel->activeInHierarchy()) return nullptr;
  // Buttons are told apart by the operation they call, so these strings must match the names bound
  // in the scene.
  const char* op = yes ? "YesVideoBtn" : "Nobtn";
  // Searches depth first, an object's own buttons before its children. It is a std::function
  // because the lambda has to call itself.
  std::function<Button*(SceneObject&)> find = [&](SceneObject& o) -> Button* {
    for (Button* b : o.getAll<Button>())
      if (callsOperation(*b, op)) return b;
    for (SceneObject* c : o.children())
      if (Button* b = find(*c)) return b;
    return nullptr;
  };
  return find(*panel);
}

}  // namespace sf
