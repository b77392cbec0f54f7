/*
 * Works out what the store has for sale, chooses the cheapest, presses the buttons at an upgrade
 * station and keeps a ledger of what was gained. The list of purchases is rebuilt from the scene
 * on every call, so next() and shop() act on current prices and states. A station visit runs
 * through repeated calls of shop() until it returns false, and leave() must clear the visit before
 * another starts, or the old start time would cut the new one short. The ledger is kept by a frame
 * observer that compares each frame with the last; the same observer redraws whether a vending
 * video is wanted, which the purchase list reads.
 */
#include "autopilot/spending.h"

#include <algorithm>

#include "autopilot/ad_watcher.h"
#include "carriers/steering.h"
#include "checkout/cash_counter.h"
#include "platform/engine/counts.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/ui/widgets.h"
#include "progression/cash_man.h"
#include "progression/onner_objects.h"
#include "progression/player_upgrade_manager.h"
#include "progression/rewarded_video.h"
#include "progression/tutorial_manager.h"
#include "progression/upgrade_manager.h"
#include "progression/upgrade_rows.h"
#include "state/game_manager.h"
#include "state/inventory.h"
#include "store/room_manager.h"

namespace sf {

namespace {

constexpr double kVisitAtMost = 90;  // game seconds at one station, videos left out
constexpr int kMissesAtMost = 3;     // presses a button may refuse before the visit ends
constexpr double kAsideFor = 120;    // game seconds a purchase that refused its button waits

// The reference points into the object, so it must be copied if it is to outlive it.
const std::string& keyOf(const SceneObject& o) { return o.key().empty() ? o.name : o.key(); }

// What a pad holds already.
int paidIn(const OnnerObjects& pad) { return pad.cashInventory ? pad.cashInventory->firstAmount() : 0; }

// The price of a stat's next level, or -1 at the top or past the table.
int nextLevelPrice(const Info& info, upgrades::Stat stat) {
  const Array<std::int32_t>& prices = stat == upgrades::Stat::speed ? info.priceSpeed : info.CurrentCapacityPrice;
  const int l = stat == upgrades::Stat::speed ? info.currentSpeedLevel : info.currentCapacityLevel;
  // The current level is the index of the next level's price. With prices 100, 200 and 300, level
  // 2 pays 300, while level 3 is past the table and gives -1; a negative level or a missing table
  // does the same.
  if (l < 0 || l >= upgrades::kMaxLevel || !prices || size_t(l) >= prices->size()) return -1;
  return (*prices)[size_t(l)];
}

// A hired entry's next levels, each bought by its row's buy button.
void addLevels(std::vector<Purchase>& out, const Info& info, const Upgradeinfo& row, SceneObject* place,
               Purchase::Kind kind) {
  for (const upgrades::Stat stat : {upgrades::Stat::speed, upgrades::Stat::capacity}) {
    const int price = nextLevelPrice(info, stat);
    if (price < 0) continue;
    const bool speed = stat == upgrades::Stat::speed;
    Purchase p;
    p.kind = kind;
    p.place = place;
    p.button = speed ? row.speedBtn : row.capcityBtn;
    // Tells shop() which of the panel's two tabs must be open before the button can be pressed.
    p.playerTab = kind == Purchase::Kind::playerLevel;
    p.price = price;
    const int level = speed ? info.currentSpeedLevel : info.currentCapacityLevel;
    // The name carries the level being bought, not the one held: at speed level 1 it ends in
    // "speed 2".
    p.name = keyOf(row.object()) + (speed ? " speed " : " capacity ") + std::to_string(level + 1);
    out.push_back(std::move(p));
  }
}

int levelsOf(const Info& info) { return info.currentSpeedLevel + info.currentCapacityLevel; }

// The opacity test keeps a press from landing on a panel that is still fading in or out, when the
// button is already active.
bool shown(const Button* b) {
  return b && b->object().activeInHierarchy() && b->isInteractable() && PanelGroup::effectiveAlpha(b->object()) > 0.99f;
}

}  // namespace

Spender::Spender(Engine& engine, AdWatcher& ads, SpendingOptions options, uint64_t seed)
    : engine_(engine), ads_(ads), options_(options), rng_(seed ^ 0x5BE4D1u) {}

// The observer captures this object, so it has to be removed before the object goes.
Spender::~Spender() {
  if (observer_ >= 0) engine_.removeFrameObserver(observer_);
}

void Spender::attach() {
  // The check makes a second call harmless; two observers would run the ledger twice a frame.
  if (observer_ < 0) observer_ = engine_.addFrameObserver([this] { keepLedger(); });
}

int Spender::wallet() { return GameManager::instance ? GameManager::instance->playerCoins : 0; }

// Whether a pad's goods are unlocked is stored in a different place for each type: rooms and
// vending machines in the GameManager, stacks and counters in a section of the pad's own room. A
// missing manager or an index out of range counts as not open.
bool Spender::padOpen(const OnnerObjects& pad) {
  const GameManager* gm = GameManager::instance;
  switch (pad.typeOfObj) {
    case OnnerType::room:
      return gm && pad.roomNoToUnlock >= 0 && size_t(pad.roomNoToUnlock) < gm->roomManagers.size() &&
             gm->roomManagers[size_t(pad.roomNoToUnlock)].isAvailable;
    case OnnerType::adVending: {
      if (!gm || pad.VendingMachineOnnerNo < 0 || size_t(pad.VendingMachineOnnerNo) >= gm->VendingMachines.size())
        return false;
      const SceneObject* machine = gm->VendingMachines[size_t(pad.VendingMachineOnnerNo)];
      return machine && machine->activeSelf();
    }
    case OnnerType::stack:
    case OnnerType::counter:
      break;
  }
  const RoomManager* room = pad.room;
  if (!room || pad.roomNo < 0 || size_t(pad.roomNo) >= room->rooms.size()) return false;
  const Stacks& section = room->rooms[size_t(pad.roomNo)];
  if (pad.typeOfObj == OnnerType::counter) return section.isCounterAvailable;
  return pad.StackNo >= 0 && size_t(pad.StackNo) < section.stacks.size() &&
         section.stacks[size_t(pad.StackNo)].isAvailable;
}

// Collects pads, then each active station's hires and levels, then the player's levels, and sorts
// them by price. The entries hold references into the scene, so the list is meant for use at once;
// `from` only decides which station the player's levels are assigned to.
std::vector<Purchase> Spender::purchases(const SceneObject* from) const {
  std::vector<Purchase> out;
  engine_.forEachOfType<OnnerObjects>([&](OnnerObjects& pad) {
    if (!pad.object().activeInHierarchy() || padOpen(pad)) return;
    Purchase p;
    p.place = &pad.object();
    p.name = keyOf(pad.object());
    p.tutorialTask = pad.tutorialLink ? pad.tutTaskId : 0;
    if (pad.typeOfObj == OnnerType::adVending) {
      // Its one video of the session asked for already, or none to be had.
      if (!vendingWanted_ || pad.videoPending() || !rewardedAvailable()) return;
      p.kind = Purchase::Kind::video;
    } else {
      // Only the remainder is asked: a pad priced 500 that holds 120 costs 380, and one that holds
      // more than its price costs 0.
      p.price = std::max(0, pad.price - paidIn(pad));
    }
    out.push_back(std::move(p));
  });
  SceneObject* nearest = nullptr;
  engine_.forEachOfType<UpgradeManager>([&](UpgradeManager& st) {
    if (!st.object().activeInHierarchy()) return;
    // Without a `from` the first active station is kept.
    if (!nearest || (from && flatDistance(from->position(), st.object().position()) <
                                 flatDistance(from->position(), nearest->position())))
      nearest = &st.object();
    for (const Workers& w : st.workers) {
      if (!w.info || !w.uiInfo) continue;
      const Upgradeinfo& row = *w.uiInfo;
      // An entry is either hired, and then offers its levels, or not, and then offers only the
      // hire.
      if (w.info->isAvailaible) {
        addLevels(out, *w.info, row, &st.object(), Purchase::Kind::level);
        continue;
      }
      // A cashier for a counter that is not open yet would serve nobody.
      const bool worker = w.toUpgrade == Upgradeable::customer;
      const CashCounter* counter = w.cashUpgrade;
      if (worker ? !w.worker : !(counter && counter->object().activeInHierarchy())) continue;
      Purchase p;
      p.kind = Purchase::Kind::hire;
      p.place = &st.object();
      p.button = row.unlockBtn;
      p.price = w.unlockPrice;
      p.workerHire = worker;
      p.tutorialTask = st.tutorialLink && worker ? st.tutTaskNo1 : 0;
      p.name = keyOf(row.object()) + " hire";
      out.push_back(std::move(p));
    }
  });
  // The player's own levels are on every station's player tab: the nearest one.
  if (const PlayerUpgradeManager* players = PlayerUpgradeManager::instance; players && nearest)
    for (const Players& p : players->player)
      if (p.info && p.uiInfo && p.info->isAvailaible) addLevels(out, *p.info, *p.uiInfo, nearest, Purchase::Kind::playerLevel);
  // What would not take its press lately waits a while.
  std::erase_if(out, [&](const Purchase& p) { return p.button && setAside(p.button); });
  // Stable, so equal prices keep the order of collection and the choice does not flip between
  // calls on an unchanged scene.
  std::stable_sort(out.begin(), out.end(), [](const Purchase& a, const Purchase& b) { return a.price < b.price; });
  return out;
}

bool Spender::affords(const Purchase& p) const {
  if (p.kind == Purchase::Kind::video) return true;
  // The reserve must remain after paying: with a reserve of 50, a price of 300 needs 350 in the
  // wallet.
  return wallet() >= p.price + options_.reserve;
}

// Only the first match is considered. If it is too dear the answer is none, which means saving up
// for it. Task 0 means no tutorial filter; any other number passes over purchases not tied to that
// task.
std::optional<Purchase> Spender::next(const SceneObject* from, int tutorialTask) const {
  for (Purchase& p : purchases(from)) {
    if (tutorialTask != 0 && (p.tutorialTask != tutorialTask)) continue;
    // Cheapest first: what costs more waits for it.
    return affords(p) ? std::optional<Purchase>(std::move(p)) : std::nullopt;
  }
  return std::nullopt;
}

// A copy is kept, because the lists the purchase came from are temporary; shop() finds it again by
// its button and kind.
void Spender::aimAt(const Purchase& p) { aim_ = p; }

// The list of buttons set aside is deliberately not cleared here, so a button that refused its
// presses still waits during the next visit. The value -1 marks a time that has not started.
void Spender::leave() {
  visitStarted_ = -1;
  panelWaitSince_ = -1;
  aim_.reset();
  videoTried_ = false;
  videoAskedAt_ = -1;
  missedPresses_ = 0;
}

bool Spender::panelReady(const UpgradeManager& st) const {
  const SceneObject* panel = st.upgrdationpanel;
  if (!panel || !panel->activeInHierarchy() || PanelGroup::effectiveAlpha(*panel) < 0.99f) return false;
  const SceneObject* staff = st.uiParent;
  // An opaque panel is not enough: one of the two tabs has to be active, or there would be no rows
  // to press.
  return (staff && staff->activeInHierarchy()) || onPlayerTab();
}

bool Spender::onPlayerTab() const {
  const PlayerUpgradeManager* players = PlayerUpgradeManager::instance;
  return players && players->uiParent && players->uiParent->activeInHierarchy();
}

Button* Spender::tab(bool player) const {
  const GameManager* gm = GameManager::instance;
  if (!gm) return nullptr;
  return player ? gm->playerUpgradeBtn.get() : gm->customerUpgradeBtn.get();
}

bool Spender::press(Button* b) { return shown(b) && ads_.press(*b); }

bool Spender::setAside(const Button* b) const {
  // Expired entries, and those whose button no longer exists, are dropped on each query, so the
  // list needs no other upkeep.
  std::erase_if(aside_, [&](const auto& a) { return a.second <= engine_.now() || !a.first; });
  return std::any_of(aside_.begin(), aside_.end(), [&](const auto& a) { return a.first.get() == b; });
}

// Called again and again during a visit: true means stay and call again, false means the visit is
// over. A call makes at most one press, so changing tabs and buying take separate calls.
bool Spender::shop(SceneObject& stationObj) {
  const UpgradeManager* st = stationObj.get<UpgradeManager>();
  if (!st) return false;
  const double now = engine_.now();
  if (visitStarted_ < 0) visitStarted_ = now;
  if (now - visitStarted_ > kVisitAtMost) return false;
  // A video asked for comes on screen after a moment (the game stands still while it shows).
  if (videoAskedAt_ >= 0 && now - videoAskedAt_ < options_.videoPatience) return true;
  // The panel opens as the player walks in, and fades out while the camera looks at a hire.
  if (!panelReady(*st)) {
    // Each spell without a ready panel is timed from its own start, as the mark is cleared once
    // the panel is ready.
    if (panelWaitSince_ < 0) panelWaitSince_ = now;
    return now - panelWaitSince_ < options_.panelPatience;
  }
  panelWaitSince_ = -1;
  // What it came for, then whatever is cheapest of all as long as it is sold here.
  const std::vector<Purchase> all = purchases(&stationObj);
  const Purchase* want = nullptr;
  if (aim_)
    for (const Purchase& p : all)
      if (p.button == aim_->button && p.kind == aim_->kind && affords(p)) want = &p;
  // The front of the list is the cheapest purchase in the whole store. If that is a pad, or is
  // sold elsewhere, nothing more is bought here and the money is kept for it.
  if (!want && !all.empty() && all.front().place == &stationObj && all.front().button && affords(all.front()))
    want = &all.front();
  if (want) {
    if (want->playerTab != onPlayerTab()) {
      // A refused tab counts as a miss just like a refused buy button. Misses add up over the
      // whole visit, since a successful press does not reset them.
      if (!press(tab(want->playerTab))) ++missedPresses_;
    } else if (press(want->button)) {
      Log::infof("autopilot: bought {} for {}", want->name, want->price);
      // With the aim gone, later calls go on to whatever is cheapest.
      aim_.reset();
    } else {
      ++missedPresses_;
    }
    // A button that never takes the press: the visit ends rather than pressing for ever, and
    // what it sells waits a while.
    if (missedPresses_ < kMissesAtMost) return true;
    Log::infof("autopilot: {} does not take a press; left for now", want->name);
    // A button set aside at 1000 is left out of purchases() until 1120, so next() does not send
    // the player straight back for it.
    aside_.emplace_back(want->button, now + kAsideFor);
    return false;
  }
  // Nothing the wallet affords: a video now and then for a level it does not.
  if (!videoTried_) {
    // Set before the draw, so each visit gets one chance of a video whether or not it comes up.
    videoTried_ = true;
    if (rng_.unit() < options_.videoChance) {
      std::vector<Button*> offers;
      auto offered = [&](const Upgradeinfo* row) {
        if (!row) return;
        // Only visible buttons qualify, so rows without a video on offer are passed over and the
        // draw is among real choices.
        for (Button* b : {row->speedAdBtn.get(), row->capacityAdBtn.get()})
          if (shown(b)) offers.push_back(b);
      };
      if (onPlayerTab()) {
        if (const PlayerUpgradeManager* players = PlayerUpgradeManager::instance)
          for (const Players& p : players->player) offered(p.uiInfo);
      } else {
        for (const Workers& w : st->workers) offered(w.uiInfo);
      }
      if (!offers.empty() && press(offers[rng_.index(offers.size())])) {
        countUp(ledger_.stationVideos);
        // Starts the wait near the top of this function: until the patience runs out, further
        // calls just stay.
        videoAskedAt_ = now;
        return true;
      }
    }
  }
  return false;
}

// Totals are recomputed every frame, while events are counted only on a change from the frame
// before. Whatever is already there on the first frame of a scene serves as the starting point and
// is not counted as gained.
void Spender::keepLedger() {
  if (engine_.now() - lastVendingLook_ >= options_.vendingEvery) {
    lastVendingLook_ = engine_.now();
    vendingWanted_ = rng_.unit() < options_.vendingChance;
  }
  // The remembered pads are raw pointers used only for comparison, and they mean nothing in
  // another scene. The -1 makes the next hire and level counts a new baseline.
  if (engine_.scene() != seenScene_) {
    seenScene_ = engine_.scene();
    padsSeen_.clear();
    hiredSeen_ = levelsSeen_ = -1;
    tutorialSeen_ = false;
  }
  if (!seenScene_) return;
  Ledger& l = ledger_;
  l.padsOpen = l.padsTotal = 0;
  size_t at = 0;
  engine_.forEachOfType<OnnerObjects>([&](OnnerObjects& pad) {
    const bool open = padOpen(pad);
    ++l.padsTotal;
    l.padsOpen += open;
    // The pads come in the same order every frame, so each is mostly where the last frame saw it.
    auto seen = at < padsSeen_.size() && padsSeen_[at].first == &pad
                    ? padsSeen_.begin() + std::ptrdiff_t(at)
                    : std::find_if(padsSeen_.begin(), padsSeen_.end(), [&](const auto& s) { return s.first == &pad; });
    ++at;
    // A pad seen for the first time is only noted, so one that was open from the start is not
    // listed as opened; only a later change from closed to open is.
    if (seen == padsSeen_.end()) {
      padsSeen_.emplace_back(&pad, open);
    } else if (open && !seen->second) {
      seen->second = true;
      l.opened.push_back({keyOf(pad.object()), engine_.now()});
    }
  });
  int hired = 0, levels = 0;
  l.staffTotal = 0;
  l.levelsTotal = 0;
  engine_.forEachOfType<UpgradeManager>([&](UpgradeManager& st) {
    for (const Workers& w : st.workers) {
      if (!w.info) continue;
      ++l.staffTotal;
      // Each entry has two stats, speed and capacity, with kMaxLevel levels apiece.
      l.levelsTotal += 2 * upgrades::kMaxLevel;
      hired += w.info->isAvailaible;
      levels += levelsOf(*w.info);
    }
  });
  if (const PlayerUpgradeManager* players = PlayerUpgradeManager::instance)
    for (const Players& p : players->player)
      if (p.info) {
        l.levelsTotal += 2 * upgrades::kMaxLevel;
        levels += levelsOf(*p.info);
      }
  // Only rises are added: from 3 to 5 hired adds 2. A fall just lowers the baseline below.
  if (hiredSeen_ >= 0 && hired > hiredSeen_) countUp(l.hired, hired - hiredSeen_);
  if (levelsSeen_ >= 0 && levels > levelsSeen_) countUp(l.levels, levels - levelsSeen_);
  hiredSeen_ = hired;
  levelsSeen_ = levels;
  l.staffHired = hired;
  l.levelsNow = levels;
  engine_.forEachOfType<CashMan>([&](const CashMan& c) {
    const bool waiting = c.object().activeInHierarchy() && c.canPlayerEnter && !c.goingOut;
    // Counts the moment the courier begins to wait, not every frame he stands there; the payment
    // below is handled the same way.
    if (waiting && !courierWaiting_) {
      countUp(l.courierVisits);
      // Zero stands for "no visit yet", so only the first visit's time is kept.
      if (!l.courierFirst) l.courierFirst = engine_.now();
    }
    courierWaiting_ = waiting;
    const bool paid = c.object().activeInHierarchy() && c.paid();
    if (paid && !courierPaid_) {
      countUp(l.courierGifts);
      countUp(l.courierCash, c.maxCashGive);
    }
    courierPaid_ = paid;
  });
  if (const TutorialManager* t = TutorialManager::instance) {
    const bool done = t->tutCompleted || t->savings.isCompleted;
    l.tutorialTasks = int(t->tutorials.size());
    // A finished tutorial reads as all tasks done, whatever the current number says; otherwise the
    // number is held between 0 and the task count.
    l.tutorialAt = done ? l.tutorialTasks : std::clamp(t->currentTutroialno, 0, l.tutorialTasks);
    // The time is recorded only if an earlier frame of this scene saw the tutorial, so one already
    // complete on loading gets no finishing time.
    if (tutorialSeen_ && done && !l.tutorialComplete) l.tutorialDone = engine_.now();
    l.tutorialComplete = done;
    tutorialSeen_ = true;
  }
}

}  // namespace sf
