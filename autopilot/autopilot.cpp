#include "autopilot/autopilot.h"

#include <algorithm>

#include "autopilot/ad_watcher.h"
#include "carriers/player.h"
#include "carriers/steering.h"
#include "checkout/cash_counter.h"
#include "checkout/cash_stack.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/physics.h"
#include "platform/services/input.h"
#include "state/stats.h"
#include "store/inventory_stack.h"
#include "store/object_container.h"

namespace sf {

namespace {

constexpr double kRethink = 0.5;      // seconds between looks at the scene while busy
constexpr double kServeAtMost = 25;   // then look whether shelves need goods
constexpr double kGiveUpTask = 40;    // a task that takes this long is dropped
constexpr float kRestockBelow = 0.6f; // shelves under this fill get goods
constexpr float kUrgentBelow = 0.2f;  // before billing
constexpr int kCollectFrom = 15;      // pieces worth leaving the counter for

template <class T>
std::vector<T*> live(const Engine& e) {
  std::vector<T*> out;
  e.forEachOfType<T>([&](T& t) {
    if (t.object().activeInHierarchy()) out.push_back(&t);
  });
  return out;
}

float fill(const InventoryStack& s) { return s.totalCapcity > 0 ? float(s.capcityUsed) / float(s.totalCapcity) : 1.f; }

// The cashier area that serves a counter (the player bills only while standing in it).
SceneObject* cashierArea(const Engine& e, const CashCounter* c) {
  for (PlayerAsAcashier* a : live<PlayerAsAcashier>(e))
    if (a->cashDesk == c) return &a->object();
  return nullptr;
}

}  // namespace

Autopilot::Autopilot(Engine& engine, MenuPilotOptions menus)
    : engine_(engine),
      ads_(std::make_unique<AdWatcher>(engine, AdWatcherOptions{}, engine.random().seed())),
      menus_(std::make_unique<MenuPilot>(engine, *ads_, menus, engine.random().seed())) {}

Autopilot::~Autopilot() {
  if (observer_ >= 0) engine_.removeFrameObserver(observer_);
  if (Input* in = engine_.service<Input>()) in->setStick(Vec2(0.f));
}

void Autopilot::attach() {
  if (observer_ < 0) observer_ = engine_.addFrameObserver([this] { tick(); });
  ads_->attach();
}

const StoreStats& Autopilot::stats() const { return storeStats(engine_); }

SceneObject* Autopilot::me() const {
  return Player::instance && !Player::instance->object().destroyed() ? &Player::instance->object() : nullptr;
}

Collider* Autopilot::myCollider() const {
  SceneObject* m = me();
  if (!m) return nullptr;
  for (Collider* c : m->getAll<Collider>())
    if (c->isTrigger) return c;
  return m->get<Collider>();
}

bool Autopilot::touching(const SceneObject* target) const {
  Collider* mine = myCollider();
  if (!mine || !target) return false;
  for (Collider* c : target->getAll<Collider>())
    if (c->isTrigger && c->isActiveAndEnabled() && engine_.physics().touching(mine, c)) return true;
  return false;
}

std::string Autopilot::describe() const {
  switch (task_) {
    case Task::pick: return "picking goods";
    case Task::stock: return "stocking a shelf";
    case Task::serve: return "serving at a counter";
    case Task::collect: return "collecting cash";
    case Task::idle: break;
  }
  return me() ? "looking around" : menus_->describe();
}

void Autopilot::forget() {
  task_ = Task::idle;
  walk_.forget();
  target_ = nullptr;
  subject_ = nullptr;
}

bool Autopilot::taskDone() const {
  Player* p = Player::instance;
  if (!p || !target_ || !target_->activeInHierarchy()) return true;
  if (engine_.now() - taskStarted_ > kGiveUpTask) return true;
  switch (task_) {
    case Task::pick: {
      const auto* shelf = static_cast<const InventoryStack*>(subject_.get());
      const int room = shelf ? shelf->totalCapcity - shelf->capcityUsed : p->currentCapacity;
      return p->pickedCapcity >= std::min(p->currentCapacity, std::max(1, room));
    }
    case Task::stock: {
      const auto* shelf = static_cast<const InventoryStack*>(subject_.get());
      return p->pickedCapcity <= 0 || !shelf || shelf->fullCapcity;
    }
    case Task::serve: {
      const auto* c = static_cast<const CashCounter*>(subject_.get());
      return !c || c->customerNo <= 0 || c->cashierAvailaible || engine_.now() - taskStarted_ > kServeAtMost;
    }
    case Task::collect: {
      const auto* s = static_cast<const CashStack*>(subject_.get());
      return !s || s->currentCash <= 0;
    }
    case Task::idle:
      return true;
  }
  return true;
}

void Autopilot::choose() {
  Player* p = Player::instance;
  SceneObject* m = me();
  forget();
  if (!p || !m) return;
  const Vec3 here = m->position();
  auto set = [&](Task t, SceneObject* target, Component* subject) {
    task_ = t;
    target_ = target;
    subject_ = subject;
    taskStarted_ = engine_.now();
  };
  const auto shelves = live<InventoryStack>(engine_);

  // Goods in hand go onto the emptiest shelf of their kind.
  if (p->pickedCapcity > 0) {
    InventoryStack* best = nullptr;
    for (InventoryStack* s : shelves)
      if (s->type == p->pickedObjType && !s->fullCapcity && (!best || fill(*s) < fill(*best))) best = s;
    if (best) return set(Task::stock, &best->object(), best);
  }
  auto restock = [&](float below) -> bool {
    if (p->pickedCapcity > 0) return false;
    InventoryStack* low = nullptr;
    for (InventoryStack* s : shelves)
      if (fill(*s) < below && (!low || fill(*s) < fill(*low))) low = s;
    if (!low) return false;
    ObjectContainer* src = nullptr;
    for (ObjectContainer* c : live<ObjectContainer>(engine_))
      if (c->objectContainedType == low->type &&
          (!src || flatDistance(here, c->object().position()) < flatDistance(here, src->object().position())))
        src = c;
    if (!src) return false;
    set(Task::pick, &src->object(), low);
    return true;
  };
  auto collect = [&](int atLeast) -> bool {
    CashStack* richest = nullptr;
    for (CashStack* s : live<CashStack>(engine_))
      if (s->currentCash >= atLeast && (!richest || s->currentCash > richest->currentCash)) richest = s;
    if (!richest) return false;
    set(Task::collect, &richest->object(), richest);
    return true;
  };
  // A pile of cash before it fills the stack, then a shelf that has run dry.
  if (collect(kCollectFrom)) return;
  if (restock(kUrgentBelow)) return;
  // A queue that nobody bills.
  for (CashCounter* c : live<CashCounter>(engine_))
    if (c->customerNo > 0 && !c->cashierAvailaible)
      if (SceneObject* area = cashierArea(engine_, c)) return set(Task::serve, area, c);
  if (restock(kRestockBelow)) return;
  collect(1);
}

void Autopilot::steer() {
  Input* in = engine_.service<Input>();
  SceneObject* m = me();
  if (!in || !m) return;
  if (!target_ || touching(target_)) {
    in->setStick(Vec2(0.f));
    walk_.forget();
    return;
  }
  in->setStick(walk_.step(engine_, *m, target_->position()).stick);
  // Pressed against something for a while: drop the task and think again.
  if (flatDistance(m->position(), lastPos_) > 0.05f) {
    lastPos_ = m->position();
    lastMoved_ = engine_.now();
  } else if (engine_.now() - lastMoved_ > 3) {
    lastMoved_ = engine_.now();
    task_ = Task::idle;
  }
}

bool Autopilot::workWaiting() const {
  const Player* p = Player::instance;
  if (!p) return false;
  for (const CashStack* s : live<CashStack>(engine_))
    if (s->currentCash > 0) return true;
  for (const CashCounter* c : live<CashCounter>(engine_))
    if (c->customerNo > 0 && !c->cashierAvailaible && cashierArea(engine_, c)) return true;
  const auto containers = live<ObjectContainer>(engine_);
  for (const InventoryStack* s : live<InventoryStack>(engine_)) {
    if (s->fullCapcity) continue;
    // Goods in hand go only onto their own kind; empty hands can fetch any kind there is.
    if (p->pickedCapcity > 0 ? s->type == p->pickedObjType
                             : std::any_of(containers.begin(), containers.end(),
                                           [&](const ObjectContainer* c) { return c->objectContainedType == s->type; }))
      return true;
  }
  return false;
}

void Autopilot::watchProgress() {
  const Player* p = Player::instance;
  const StoreStats& st = storeStats(engine_);
  const std::array<int, 4> now{st.served, st.stocked, st.collected, p ? p->pickedCapcity : 0};
  if (now != progress_ || !stall_.empty()) {
    progress_ = now;
    progressAt_ = engine_.now();
    return;
  }
  // Whether there is work to do is looked at as often as the autopilot thinks.
  if (engine_.now() - workLookedAt_ >= kRethink) {
    workLookedAt_ = engine_.now();
    if (!workWaiting()) progressAt_ = engine_.now();
  }
  if (engine_.now() - progressAt_ < kStallAfter) return;
  const SceneObject* m = me();
  stall_ = fmt::format("the autopilot made no progress for {:.0f} game minutes with work waiting ({}{}{})",
                       kStallAfter / 60, describe(), target_ ? ", heading for " + (target_->key().empty() ? target_->name : target_->key()) : "",
                       m && target_ ? fmt::format(" {:.2f} m away", flatDistance(m->position(), target_->position())) : "");
  Log::error("rule broken: " + stall_);
  if (onStall_) onStall_(stall_);
}

void Autopilot::tick() {
  // Outside play: the splash and the menus.
  if (!me()) {
    forget();
    menus_->inMenus();
    return;
  }
  menus_->inPlay(*me());
  // A scene load or a destroy takes away what the task was about: choose afresh.
  if (target_.expired() || subject_.expired()) forget();
  const bool due = engine_.now() - lastChoice_ >= kRethink;
  if (task_ == Task::idle ? due : (due && taskDone())) {
    lastChoice_ = engine_.now();
    choose();
  }
  steer();
  watchProgress();
}

}  // namespace sf
