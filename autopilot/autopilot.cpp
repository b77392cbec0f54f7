#include "autopilot/autopilot.h"

#include <algorithm>
#include <limits>

#include "autopilot/ad_watcher.h"
#include "autopilot/spending.h"
#include "autopilot/tutorial_guide.h"
#include "carriers/player.h"
#include "carriers/steering.h"
#include "carriers/worker.h"
#include "checkout/cash_counter.h"
#include "checkout/cash_stack.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/physics.h"
#include "platform/services/input.h"
#include "progression/cash_man.h"
#include "progression/onner_objects.h"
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
constexpr double kErrandAtMost = 90;  // a walk to buy something (and the paying) takes at most this
constexpr float kNearer = 1.f;        // metres nearer an errand's end that count as progress
constexpr float kTakeCourierOffer = 0.8f;  // share of the courier's offers taken
constexpr double kCourierRetry = 8;   // seconds before walking into the courier again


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
      menus_(std::make_unique<MenuPilot>(engine, *ads_, menus, engine.random().seed())),
      spender_(std::make_unique<Spender>(engine, *ads_, SpendingOptions{}, engine.random().seed())),
      rng_(engine.random().seed() ^ 0xC0091E5ull) {}

Autopilot::~Autopilot() {
  if (observer_ >= 0) engine_.removeFrameObserver(observer_);
  if (Input* in = engine_.service<Input>()) in->setStick(Vec2(0.f));
}

void Autopilot::attach() {
  if (observer_ < 0) observer_ = engine_.addFrameObserver([this] { tick(); });
  ads_->attach();
  spender_->attach();
}

const StoreStats& Autopilot::stats() const { return storeStats(engine_); }
const Ledger& Autopilot::ledger() const { return spender_->ledger(); }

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
    case Task::pay: return "opening a pad";
    case Task::video: return "watching a vending video";
    case Task::shop: return "buying at a staff station";
    case Task::courier: return "meeting the courier";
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
  const bool errand = task_ == Task::pay || task_ == Task::video || task_ == Task::shop || task_ == Task::courier;
  if (engine_.now() - taskStarted_ > (errand ? kErrandAtMost : kGiveUpTask)) return true;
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
    case Task::pay: {
      // Open, or the wallet ran dry on it.
      const auto* pad = static_cast<const OnnerObjects*>(subject_.get());
      return !pad || Spender::padOpen(*pad) || (touching(target_) && Spender::wallet() < OnnerObjects::kStartStep);
    }
    case Task::video: {
      const auto* pad = static_cast<const OnnerObjects*>(subject_.get());
      return !pad || Spender::padOpen(*pad) || pad->videoPending();
    }
    case Task::shop:
      return touching(target_);  // then the visit goes on button by button
    case Task::courier:
      return touching(target_) || !waitingCourier(engine_);
    case Task::idle:
      return true;
  }
  return true;
}

bool Autopilot::leftToWorker(const Component& shelf) const {
  bool left = false;
  engine_.forEachOfType<Worker>([&](const Worker& w) {
    if (!left && w.object().activeInHierarchy())
      left = std::any_of(w.stackForMe.begin(), w.stackForMe.end(),
                         [&](const Handle<InventoryStack>& s) { return s.get() == &shelf; });
  });
  return left;
}

bool Autopilot::take(Task t, SceneObject* target, Component* subject) {
  task_ = t;
  target_ = target;
  subject_ = subject;
  taskStarted_ = engine_.now();
  return true;
}

void Autopilot::setOut(const Purchase& buy) {
  switch (buy.kind) {
    case Purchase::Kind::pad:
    case Purchase::Kind::video:
      take(buy.kind == Purchase::Kind::pad ? Task::pay : Task::video, buy.place, buy.place->get<OnnerObjects>());
      return;
    case Purchase::Kind::hire:
    case Purchase::Kind::level:
    case Purchase::Kind::playerLevel:
      spender_->aimAt(buy);
      take(Task::shop, buy.place, nullptr);
      return;
  }
}

bool Autopilot::answerCourier() {
  CashMan* courier = waitingCourier(engine_);
  if (!courier) {
    // Between visits he is switched off: the next visit is answered afresh.
    courierAnswered_ = false;
    return false;
  }
  if (Button* yes = courierAnswer(*courier, true)) {
    const bool take = rng_.unit() < kTakeCourierOffer;
    Button* no = courierAnswer(*courier, false);
    if (ads_->press(take || !no ? *yes : *no)) {
      courierAnswered_ = true;
      ++courierOffers_;
      courierTaken_ += take || !no;
    }
    return false;
  }
  if (courierAnswered_ || engine_.now() < courierRetryAt_) return false;
  // Standing in his volume already when he arrived: no offer comes until the player walks in.
  if (touching(&courier->object())) {
    courierRetryAt_ = engine_.now() + kCourierRetry;
    return false;
  }
  return take(Task::courier, &courier->object(), courier);
}

bool Autopilot::followTutorial() {
  Player* p = Player::instance;
  SceneObject* m = me();
  const TutorialAsk ask = tutorialAsk(engine_);
  switch (ask.kind) {
    case TutorialAsk::Kind::none:
      return false;
    case TutorialAsk::Kind::pick: {
      const auto* crate = ask.where ? ask.where->get<ObjectContainer>() : nullptr;
      // Goods of another kind go onto their shelves first.
      if (!crate || (p->pickedCapcity > 0 && p->pickedObjType != crate->objectContainedType) ||
          p->pickedCapcity >= p->currentCapacity)
        return false;
      return take(Task::pick, ask.where, nullptr);
    }
    case TutorialAsk::Kind::stock: {
      auto* shelf = static_cast<InventoryStack*>(ask.subject.get());
      if (!shelf || shelf->fullCapcity) return false;
      if (p->pickedCapcity > 0) return p->pickedObjType == shelf->type && take(Task::stock, &shelf->object(), shelf);
      ObjectContainer* src = nullptr;
      for (ObjectContainer* c : live<ObjectContainer>(engine_))
        if (c->objectContainedType == shelf->type &&
            (!src || flatDistance(m->position(), c->object().position()) <
                         flatDistance(m->position(), src->object().position())))
          src = c;
      return src && take(Task::pick, &src->object(), shelf);
    }
    case TutorialAsk::Kind::serve:
      // Reported as the player walks in: one already standing there steps out first.
      return !touching(ask.where) && take(Task::serve, ask.where, ask.subject.get());
    case TutorialAsk::Kind::buy:
      if (std::optional<Purchase> buy = spender_->next(m, ask.taskId)) {
        setOut(*buy);
        return true;
      }
      return false;
  }
  return false;
}

void Autopilot::choose() {
  Player* p = Player::instance;
  SceneObject* m = me();
  const Task was = task_;
  const Handle<SceneObject> wasAt = target_;
  forget();
  if (!p || !m) return;
  const Vec3 here = m->position();
  auto set = [&](Task t, SceneObject* target, Component* subject) { take(t, target, subject); };
  // In a staff station: button after button, until there is nothing more to buy there.
  if (was == Task::shop && wasAt && touching(wasAt) && spender_->shop(*wasAt)) return set(Task::shop, wasAt, nullptr);
  if (spender_->visiting()) spender_->leave();
  if (answerCourier()) return;
  if (followTutorial()) return;
  // Something worth buying that the wallet affords, with its reserve kept.
  if (std::optional<Purchase> buy = spender_->next(m)) return setOut(*buy);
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
      if (fill(*s) < below && (!low || fill(*s) < fill(*low)) && !leftToWorker(*s)) low = s;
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
  if (task_ == Task::pay || task_ == Task::video || task_ == Task::shop || task_ == Task::courier) {
    // Counted from where the errand to this place began: chosen again, it is no nearer.
    if (errandTo_ != target_) {
      errandTo_ = target_;
      nearest_ = std::numeric_limits<float>::max();
    }
    const float d = flatDistance(m->position(), target_->position());
    if (d < nearest_ - kNearer) {
      nearest_ = d;
      ++nearer_;
    }
  }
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
                             : !leftToWorker(*s) && std::any_of(containers.begin(), containers.end(), [&](const ObjectContainer* c) {
                                 return c->objectContainedType == s->type;
                               }))
      return true;
  }
  return false;
}

void Autopilot::watchProgress() {
  const Player* p = Player::instance;
  const StoreStats& st = storeStats(engine_);
  const std::array<int, 7> now{st.served, st.stocked, st.collected, p ? p->pickedCapcity : 0,
                               int(st.spentTotal()), ads_->rewards(), nearer_};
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
