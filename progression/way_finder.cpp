#include "progression/way_finder.h"

#include <algorithm>

#include "platform/data/registry.h"
#include "platform/engine/engine.h"
#include "platform/engine/format.h"
#include "platform/render/screen_arrow.h"
#include "platform/ui/widgets.h"
#include "progression/tutorial_manager.h"
#include "state/game_manager.h"
#include "state/inventory.h"

namespace sf {

SF_REGISTER_TYPE(WayFinder);

void WayFinder::describe(TypeBuilder<WayFinder>& t) {
  t.fields(SF_MEMBERS(arrow, showGoal, goals, goalLine, goalText, goalBar, goalMarker, markerHeight)).state(SF_MEMBERS(heading));
}

int WayFinder::leftToPay(const OnnerObjects& pad) {
  const int paid = pad.cashInventory ? pad.cashInventory->firstAmount() : 0;
  return std::max(0, pad.price - paid);
}

const GoalKind* WayFinder::counted(OnnerType kind) const {
  for (const GoalKind& g : goals)
    if (g.kind == kind) return &g;
  return nullptr;
}

OnnerObjects* WayFinder::cheapestGoal() const {
  OnnerObjects* best = nullptr;
  int bestLeft = 0;
  // A pad shows (is active) from when it can be bought until it has opened what it guards.
  engine().forEachOfType<OnnerObjects>([&](OnnerObjects& pad) {
    if (!pad.object().activeInHierarchy() || !counted(pad.typeOfObj)) return;
    const int left = leftToPay(pad);
    if (left <= 0) return;
    if (!best || left < bestLeft) {
      best = &pad;
      bestLeft = left;
    }
  });
  return best;
}

void WayFinder::onFrame() {
  SceneObject* to = nullptr;
  OnnerObjects* pad = nullptr;
  const TutorialManager* tutorial = TutorialManager::instance;
  if (tutorial && !tutorial->tutCompleted) {
    if (const Tutorials* task = tutorial->currentTask()) to = taskTarget(*task);
  } else if (showGoal) {
    pad = cheapestGoal();
    if (pad) to = &pad->object();
  }
  if (pad != goal_.get()) showMarker(pad);
  goal_ = pad;
  heading = to;
  if (OffScreenArrow* a = arrow) a->target = to;
  showLine(pad);
}

SceneObject* WayFinder::taskTarget(const Tutorials& task) const {
  // The task's arrows in the world say where to go, in the order the player should go there;
  // its hints on the screen are no place. The first arrow out of sight is the way on.
  SceneObject* first = nullptr;
  const OffScreenArrow* a = arrow;
  for (SceneObject* o : task.toOnObjs) {
    if (!o || !o->activeInHierarchy() || o->get<RectTransform>()) continue;
    if (!first) first = o;
    if (a && !a->inSight(*o)) return o;
  }
  return first ? first : task.targetofcam.get();
}

void WayFinder::showMarker(const OnnerObjects* pad) {
  SceneObject* m = goalMarker;
  if (!m) return;
  // Off and on again, so its float starts over the new place.
  m->setActive(false);
  if (!pad) return;
  m->setPosition(pad->object().position() + kUp * markerHeight);
  m->setActive(true);
}

void WayFinder::showLine(const OnnerObjects* pad) {
  if (SceneObject* line = goalLine; line && line->activeSelf() != (pad != nullptr)) line->setActive(pad != nullptr);
  if (!pad) return;
  const GameManager* gm = GameManager::instance;
  const int left = leftToPay(*pad);
  const int wallet = std::clamp(gm ? gm->playerCoins : 0, 0, left);
  if (Text* t = goalText) {
    const GoalKind* kind = counted(pad->typeOfObj);
    std::string said = (kind ? kind->name : std::string()) + " " + formatN0(wallet) + " / " + formatN0(left);
    if (t->text != said) t->text = std::move(said);
  }
  if (Slider* bar = goalBar) bar->setValueWithoutNotify(float(wallet) / float(left));
}

}  // namespace sf
