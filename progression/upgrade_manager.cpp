/*
 * Runs a staff station: while the player stands in its trigger, a panel offers workers and
 * cashiers for hire and sells their speed and capacity levels. The staff list is built from the
 * shop's sections unless the scene supplies one; each activation then shares the entries' records
 * with the saved state, loads the file and applies the levels. A hire or an upgrade changes the
 * shared record, refreshes all rows against the wallet, starts a short camera shot on the staff
 * member and saves. speedReward, capacityReward and workerNoForReward link a video request to the
 * reward that arrives later.
 */
#include "progression/upgrade_manager.h"

#include "carriers/worker.h"
#include "checkout/cash_counter.h"
#include "platform/data/registry.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/physics.h"
#include "platform/save/file_io.h"
#include "platform/services/follow_camera.h"
#include "platform/ui/widgets.h"
#include "progression/player_upgrade_manager.h"
#include "state/game_manager.h"
#include "store/room_manager.h"
#include "state/tutorial_link.h"
#include "state/sound_link.h"

namespace sf {

SF_REGISTER_TYPE(UpgradeManager);
SF_REGISTER_TYPE(StaffOffer);

// The price lists have kMaxLevel entries, one for each step from level 0 up to the top level.
void StaffOffer::describe(TypeBuilder<StaffOffer>& t) {
  t.fields(SF_MEMBERS(unlockPrice, priceSpeed, CurrentCapacityPrice))
      .field(SF_MEMBER(unlockPrice)).unit("cash").min(0)
      .field(SF_MEMBER(priceSpeed)).unit("cash").min(0).entries(upgrades::kMaxLevel)
      .field(SF_MEMBER(CurrentCapacityPrice)).unit("cash").min(0).entries(upgrades::kMaxLevel);
}

void UpgradeManager::describe(TypeBuilder<UpgradeManager>& t) {
  t.fields(SF_MEMBERS(uiParent, upgrdationpanel, workers, savePath, tutorialLink, tutTaskNo1))
      .field(SF_MEMBER(savePath)).unit("save file").unique()
      .state(SF_MEMBERS(saving, playerUpgradeBtn, CustomersUpgradeBtn, speedReward, capacityReward, workerNoForReward,
                        vcam))
      .ops(SF_MEMBERS(WorkerUnlocked, OnPlayerEnter, UnLocked, UpgradeSpeed, UpgradeCapacity, RewardShowSpeed,
                      RewardShowCapacity, GiveReward, UnlockCustomer, UnlockCashier, PlayerBtn, CustomerBtn, Save,
                      Load, Clear));
}
namespace {

bool isPlayer(const Collider& c) { return c.object().tag == "Player"; }

void setActive(SceneObject* o, bool on) {
  if (o) o->setActive(on);
}

void setActive(Button* b, bool on) {
  if (b) b->object().setActive(on);
}

// Alpha hides the panel while its object stays active. A missing panel, or one without a
// PanelGroup, is passed over.
void setAlpha(SceneObject* panel, float alpha) {
  if (PanelGroup* g = panel ? panel->get<PanelGroup>() : nullptr) g->alpha = alpha;
}

}  // namespace

// A missing game manager reads as an empty wallet.
int UpgradeManager::wallet() const { return GameManager::instance ? GameManager::instance->playerCoins : 0; }

Workers* UpgradeManager::entry(int i, const char* what) {
  return upgrades::entryAt(workers, i, "Station " + object().name, what);
}

// Builds the list only when the scene left it empty, and needs a RoomManager on a parent object to
// take the staff from.
void UpgradeManager::onCreated() {
  saving::registerOwner(*this, *this);
  if (!workers.empty()) return;
  RoomManager* shop = object().getInParent<RoomManager>();
  if (!shop) return;
  std::vector<Upgradeinfo*> rows;
  if (uiParent)
    for (SceneObject* child : uiParent->children())
      if (Upgradeinfo* row = child->get<Upgradeinfo>()) rows.push_back(row);
  auto add = [&](Upgradeable kind, Component* staff) {
    StaffOffer* offer = staff ? staff->object().get<StaffOffer>() : nullptr;
    // Staff without an offer is not for sale here and uses up no row, so rows are matched to the
    // entries added, not to the sections.
    if (!offer) return;
    Workers w;
    w.toUpgrade = kind;
    if (kind == Upgradeable::customer)
      w.worker = dynamic_cast<Worker*>(staff);
    else
      w.cashUpgrade = dynamic_cast<CashCounter*>(staff);
    w.info->priceSpeed = offer->priceSpeed;
    w.info->CurrentCapacityPrice = offer->CurrentCapacityPrice;
    w.unlockPrice = offer->unlockPrice;
    // Read before push_back, while the size is still the index the new entry is about to get.
    if (workers.size() < rows.size()) w.uiInfo = rows[workers.size()];
    workers.push_back(std::move(w));
  };
  // All workers come before all cashiers. With three fully staffed sections, entries 0 to 2 are
  // workers and 3 to 5 cashiers. The index picks the row and is also the order of the saved
  // records, so changing this order changes what both refer to.
  for (Stacks& section : shop->rooms) add(Upgradeable::customer, dynamic_cast<Component*>(section.worker.get()));
  for (Stacks& section : shop->rooms) add(Upgradeable::cashdesk, dynamic_cast<Component*>(section.cashCounter.get()));
  if (workers.size() > rows.size())
    Log::errorf("Station {}: {} staff and {} rows in its list; the staff without a row cannot be hired here",
                object().name, workers.size(), rows.size());
}

void UpgradeManager::onActivated() {
  reward_.listen(*this, [this] { GiveReward(); });
  // The entries' own records, not copies: every change is at once part of what Save writes.
  std::vector<Ref<Info>> records;
  for (int i = 0; i < int(workers.size()); ++i) records.push_back(entry(i, "activation")->info);
  saving.info = std::move(records);
  // Resizing keeps the flags from an earlier activation, so a station switched off and on again
  // does not add its unlock handlers twice.
  unlockListenerAdded_.resize(workers.size(), false);
  if (GameManager* gm = GameManager::instance) {
    playerUpgradeBtn = gm->playerUpgradeBtn;
    CustomersUpgradeBtn = gm->customerUpgradeBtn;
  }
  // Loaded before the refresh below, whose true argument makes the setters apply the restored
  // levels to the staff.
  Load();
  WorkerUnlocked(true);
  takeCamera();
}

void UpgradeManager::onDeactivated() {
  reward_.stop();
  // A shot cut short by the deactivation would leave the camera on and the panel see-through.
  if (shots_ > 0) {
    // Set to zero rather than counted down, since no shot goes on after the deactivation.
    shots_ = 0;
    restoreView();
  }
}

// Looked up again at each visit as well as at activation, so a camera assigned in between is
// picked up.
void UpgradeManager::takeCamera() {
  GameManager* gm = GameManager::instance;
  vcam = gm && gm->otherCam ? gm->otherCam->get<FollowCamera>() : nullptr;
}

void UpgradeManager::WorkerUnlocked(bool imgOnner) {
  for (int i = 0; i < int(workers.size()); ++i) refreshEntry(i, imgOnner);
}

// Brings one entry's staff and row into line with its record. imgOnner decides whether the setters
// run: activation passes true to apply loaded levels, while later refreshes pass false and copy
// only the level numbers, because upgrade has already run the setter for the stat it raised.
void UpgradeManager::refreshEntry(int i, bool imgOnner) {
  Workers& w = *entry(i, "refresh");
  const Info& info = *w.info;
  Upgradeinfo* row = w.uiInfo;
  if (row) row->object().setActive(true);
  if (info.isAvailaible) {
    if (w.toUpgrade == Upgradeable::customer) {
      if (Worker* worker = w.worker) {
        worker->object().setActive(true);
        worker->currentSpeed = info.currentSpeedLevel;
        if (imgOnner) worker->SpeedSetter();
        worker->currentCapacityLevel = info.currentCapacityLevel;
        if (imgOnner) worker->CapacitySetter();
      }
    } else if (CashCounter* counter = w.cashUpgrade) {
      // Called at every refresh of a hired cashier and not only on hiring, so it has to bear being
      // repeated.
      counter->CashierUnlocked();
      // Both fields hold levels, whatever their names suggest: currentCash the capacity level and
      // currenttime the speed level.
      counter->currentCash = info.currentCapacityLevel;
      if (imgOnner) counter->CapacitySetter();
      counter->currenttime = info.currentSpeedLevel;
      if (imgOnner) counter->SpeedSetter();
    }
    // Staff without a row has its levels by now; only the list work is skipped.
    if (!row) return;
    // Hired already: the unlock button has nothing more to sell.
    setActive(row->unlockBtn, false);
    upgrades::showUnlocked(*row, info);
    if (!w.listenerAddedToBtn) {
      w.listenerAddedToBtn = true;
      upgrades::attachButtons(*this, *row, i);
    }
    setRows(w);
    return;
  }
  if (row && row->unlockBtn) {
    Button& unlock = *row->unlockBtn;
    upgrades::showUnlock(*row, w.unlockPrice, wallet());
    // Once per entry: a handler added at every refresh would hire (and charge) once per refresh.
    if (!unlockListenerAdded_[size_t(i)]) {
      // The handlers below keep the index and not the entry, so the list must not be reordered or
      // shortened once they are attached.
      unlockListenerAdded_[size_t(i)] = true;
      if (w.toUpgrade == Upgradeable::cashdesk)
        unlock.onClick.add(*this, [this, i] { UnlockCashier(i); });
      else
        unlock.onClick.add(*this, [this, i] { UnlockCustomer(i); });
    }
  }
  // A counter without a hired cashier is told so at each refresh, whether or not it has a row.
  if (w.toUpgrade == Upgradeable::cashdesk && w.cashUpgrade) w.cashUpgrade->Cashierlocked();
}

// Describes what the next level would change, read from the tables of the worker or counter
// itself. An entry with no such object gives an empty text.
std::string UpgradeManager::changeOf(const Workers& w, upgrades::Stat stat) const {
  const bool speed = stat == upgrades::Stat::speed;
  const int l = speed ? w.info->currentSpeedLevel : w.info->currentCapacityLevel;
  if (w.toUpgrade == Upgradeable::customer) {
    const Worker* worker = w.worker;
    if (!worker) return "";
    return speed ? upgrades::levelChange(worker->speedLevels, l, 1, "m/s") : upgrades::levelChange(worker->CapacityLevels, l, "goods");
  }
  const CashCounter* counter = w.cashUpgrade;
  if (!counter) return "";
  // A cashier's speed is the time a sale takes.
  return speed ? upgrades::levelChange(counter->timeLevels, l, 1, "s a sale")
               : upgrades::levelChange(counter->cashCapacityLevels, l, "bills");
}

// Needs w.uiInfo, which both callers check. What the rows offer depends on the wallet, so they
// have to be set again after any spending.
void UpgradeManager::setRows(Workers& w) {
  const std::string who = "Station " + object().name;
  for (upgrades::Stat stat : {upgrades::Stat::speed, upgrades::Stat::capacity})
    upgrades::setRow(*w.uiInfo, *w.info, stat, wallet(), true, who, changeOf(w, stat));
}

// The wallet may have changed since the last visit, so the rows are set again; the levels
// themselves need no new setter run.
void UpgradeManager::OnPlayerEnter() {
  WorkerUnlocked(false);
  takeCamera();
}

void UpgradeManager::UnLocked(int i) {
  // Refreshes every entry and not only i, because the cash just spent may put other rows out of
  // reach.
  WorkerUnlocked(false);
  Workers* w = entry(i, "UnLocked");
  if (!w || !w->info->isAvailaible || !w->uiInfo) return;
  upgrades::showUnlocked(*w->uiInfo, *w->info);
  setRows(*w);
}

void UpgradeManager::UpgradeSpeed(int i) { upgrade(i, upgrades::Stat::speed, false); }
void UpgradeManager::UpgradeCapacity(int i) { upgrade(i, upgrades::Stat::capacity, false); }

void UpgradeManager::upgrade(int i, upgrades::Stat stat, bool rewarded) {
  // The wallet and the station's file: one commit.
  save::CommitGroup commit;
  sound::click();
  // The request is used up before any early return, so a reward for a missing entry or a finished
  // stat does not stay pending.
  const bool speed = stat == upgrades::Stat::speed;
  (speed ? speedReward : capacityReward) = false;
  Workers* w = entry(i, speed ? "UpgradeSpeed" : "UpgradeCapacity");
  if (!w) return;
  // A reference into the entry's record, so raising it changes what Save writes, and the lambda
  // below reads the raised value.
  int& level = upgrades::level(*w->info, stat);
  if (level >= upgrades::kMaxLevel) return;
  // Only a granted reward is free.
  if (!rewarded && !upgrades::payForNext(*w->info, stat, Spending::staffLevel, "Station " + object().name)) return;
  ++level;
  // The worker or the counter takes the level into its own field and applies its table.
  auto raise = [&](auto& who, std::int32_t& speedLevel, std::int32_t& capacityLevel) {
    if (speed) {
      // Stored before the setter runs, which takes no argument and relies on the field.
      speedLevel = level;
      who.SpeedSetter();
      who.UpgradeSpeedParticles();
    } else {
      capacityLevel = level;
      who.CapacitySetter();
      who.UpgradeCapacityParticles();
    }
    sound::upgrade();
    shotOn(&who.object());
  };
  if (w->toUpgrade == Upgradeable::customer) {
    // With no worker or counter object the level is still raised, shown and saved; only the
    // particles, the sound and the shot are left out.
    if (Worker* worker = w->worker) raise(*worker, worker->currentSpeed, worker->currentCapacityLevel);
  } else if (CashCounter* counter = w->cashUpgrade) {
    // A counter keeps its speed level in currenttime and its capacity level in currentCash, which
    // is why raise takes the fields by reference instead of naming them.
    raise(*counter, counter->currenttime, counter->currentCash);
  }
  UnLocked(i);
  Save();
}

void UpgradeManager::RewardShowSpeed(int i) { upgrades::askForVideo(*this, i, upgrades::Stat::speed); }
void UpgradeManager::RewardShowCapacity(int i) { upgrades::askForVideo(*this, i, upgrades::Stat::capacity); }

// Other listeners get the same event, and the flags tell whether this station asked. upgrade
// clears the flag it serves, so a second event finds nothing left to give.
void UpgradeManager::GiveReward() {
  if (speedReward) upgrade(workerNoForReward, upgrades::Stat::speed, true);
  if (capacityReward) upgrade(workerNoForReward, upgrades::Stat::capacity, true);
}

void UpgradeManager::UnlockCustomer(int i) {
  // The wallet, the station's file and the tutorial's: one commit.
  save::CommitGroup commit;
  sound::click();
  Workers* w = entry(i, "UnlockCustomer");
  if (!w) return;
  // Keeps a repeated press from charging for the same worker twice.
  if (w->info->isAvailaible) {
    Log::infof("Station {}: entry {} is hired already", object().name, i);
    return;
  }
  // An exact amount is enough: at a price of 200, a wallet of 200 hires and one of 199 does not.
  if (wallet() < w->unlockPrice) return;
  // Reported only past the wallet check, so a press the player cannot afford does not complete the
  // task.
  if (tutorialLink) tutorial::report(tutTaskNo1);
  // Must be set before UnLocked, whose refresh reads this flag to choose between the hired row and
  // the unlock button.
  w->info->isAvailaible = true;
  if (w->worker) w->worker->object().setActive(true);
  // Paid before the refresh, so the rows are judged by what is left: from 500 with a price of 200,
  // they see 300.
  GameManager::instance->spendCash(w->unlockPrice, Spending::staffHire);
  if (w->uiInfo) setActive(w->uiInfo->unlockBtn, false);
  UnLocked(i);
  if (w->worker) shotOn(&w->worker->object());
  sound::upgrade();
  Save();
}

// Follows the same steps as UnlockCustomer, but reports no tutorial task and tells the counter
// about its cashier instead of switching an object on.
void UpgradeManager::UnlockCashier(int i) {
  save::CommitGroup commit;  // the wallet and the station's file
  sound::click();
  Workers* w = entry(i, "UnlockCashier");
  if (!w) return;
  if (w->info->isAvailaible) {
    Log::infof("Station {}: entry {} is hired already", object().name, i);
    return;
  }
  if (wallet() < w->unlockPrice) return;
  w->info->isAvailaible = true;
  if (w->cashUpgrade) w->cashUpgrade->CashierUnlocked();
  if (w->uiInfo) setActive(w->uiInfo->unlockBtn, false);
  // Like the flag above, this has to come before UnLocked, which draws the rows from both.
  GameManager::instance->spendCash(w->unlockPrice, Spending::staffHire);
  if (w->cashUpgrade) shotOn(&w->cashUpgrade->object());
  sound::upgrade();
  UnLocked(i);
  Save();
}

void UpgradeManager::shotOn(SceneObject* target) { startRoutine(CamOher(target)); }

// The target is a handle taken by value, as the routine runs on after its caller returns. The
// panel turns transparent for the shot but stays active.
Routine UpgradeManager::CamOher(Handle<SceneObject> target) {
  // Counted before the wait, so a deactivation during the shot knows there is a view to restore.
  ++shots_;
  setAlpha(upgrdationpanel, 0.f);
  if (vcam) {
    vcam->setTargets(target);
    vcam->object().setActive(true);
  }
  co_await waitSeconds(kShotSeconds);
  endShot();
}

void UpgradeManager::endShot() {
  // With two overlapping shots, the first to end leaves the count at 1 and restores the view; the
  // second brings it to 0 and restores it again. The count is kept from going below zero.
  if (shots_ > 0) --shots_;
  // The first shot to end gives the view back, as overlapping shots share one camera.
  restoreView();
}

void UpgradeManager::restoreView() {
  if (vcam) vcam->object().setActive(false);
  setAlpha(upgrdationpanel, 1.f);
}

void UpgradeManager::onTriggerEnter(Collider& other) {
  if (!isPlayer(other)) return;
  // The rows are brought up to date before the panel is shown.
  OnPlayerEnter();
  setActive(uiParent, true);
  setActive(upgrdationpanel, true);
  // These buttons come from the game manager and are shared between stations, so a station listens
  // only during a visit; otherwise a press would also reach stations the player has left.
  if (playerUpgradeBtn) playerUpgradeBtn->onClick.add(*this, [this] { PlayerBtn(); });
  if (CustomersUpgradeBtn) CustomersUpgradeBtn->onClick.add(*this, [this] { CustomerBtn(); });
}

void UpgradeManager::onTriggerLeave(Collider& other) {
  if (!isPlayer(other)) return;
  setActive(uiParent, false);
  setActive(upgrdationpanel, false);
  PlayerUpgradeManager* players = PlayerUpgradeManager::instance;
  // The player may walk off with the player tab open, so that list is closed along with the
  // station's own.
  if (players) setActive(players->uiParent, false);
  // Removes all handlers from the shared button, not only this station's, so no other code can
  // count on keeping one there.
  if (playerUpgradeBtn) playerUpgradeBtn->removeAllListeners();
  if (CustomersUpgradeBtn) CustomersUpgradeBtn->removeAllListeners();
  // A video asked for here and closed early must not make a later purchase free.
  speedReward = capacityReward = false;
  if (players) players->speedReward = players->capacityReward = false;
}

void UpgradeManager::PlayerBtn() {
  sound::click();
  if (PlayerUpgradeManager* players = PlayerUpgradeManager::instance) {
    setActive(players->uiParent, true);
    // Cash spent on staff changes what the player tab can offer, so its rows are set again as it
    // opens.
    players->playerUnlocked();
  }
  setActive(uiParent, false);
}

void UpgradeManager::CustomerBtn() {
  sound::click();
  if (PlayerUpgradeManager* players = PlayerUpgradeManager::instance) setActive(players->uiParent, false);
  setActive(uiParent, true);
  // Cash spent on the player tab may have made a staff row unaffordable since it was set.
  WorkerUnlocked(false);
}

void UpgradeManager::Save() { saving::save(savePath, saving); }

// Changes the records only; the staff gets the restored levels from the WorkerUnlocked(true) that
// follows on activation.
void UpgradeManager::Load() {
  std::vector<Ref<Info>> records;
  for (const Workers& w : workers) records.push_back(w.info);
  upgrades::restoreLevels(records, savePath, "Station " + object().name);
}

void UpgradeManager::Clear() { saving::clear(savePath); }

}  // namespace sf
