/*
 * Keeps the speed and capacity levels of the player character in shared Info records and passes
 * them on both to the character and to the rows of the upgrade list. On first activation the
 * records are handed to the saved state, the file is loaded into them and playerUnlocked applies
 * the result. Purchases and granted videos meet in upgrade, which raises one level, applies it to
 * the character, refreshes the list and saves. The static instance is how a staff station opens
 * this list, refreshes it and drops its pending video requests.
 */
#include "progression/player_upgrade_manager.h"

#include "carriers/player.h"
#include "platform/data/registry.h"
#include "platform/engine/log.h"
#include "platform/save/file_io.h"
#include "platform/services/animator.h"
#include "state/game_manager.h"
#include "state/sound_link.h"

namespace sf {

SF_REGISTER_TYPE(PlayerUpgradeManager);

void PlayerUpgradeManager::describe(TypeBuilder<PlayerUpgradeManager>& t) {
  t.fields(SF_MEMBERS(uiParent, player, savePath, malePlayer, femalePlayer, maleAvatar, femaleAvatar, animator))
      .field(SF_MEMBER(savePath)).unit("save file").unique()
      .state(SF_MEMBERS(saving, speedReward, capacityReward, workerNoForReward))
      .ops(SF_MEMBERS(playerUnlocked, UnLocked, UpgradeSpeed, UpgradeCapacity, RewardShowSpeed, RewardShowCapacity,
                      GiveReward, MalePlayer, FemalePlayer, Save, Load, Clear));
}

PlayerUpgradeManager* PlayerUpgradeManager::instance = nullptr;

PlayerUpgradeManager::~PlayerUpgradeManager() {
  // Another manager may have taken the pointer since, so it is cleared only while it still names
  // this one.
  if (instance == this) instance = nullptr;
}

void PlayerUpgradeManager::onCreated() {
  instance = this;
  saving::registerOwner(*this, *this);
}

// Runs at each activation; listen() adds nothing while already on the current event, and the
// stop() on deactivation is what lets it be added again.
void PlayerUpgradeManager::onActivated() { reward_.listen(*this, [this] { GiveReward(); }); }

void PlayerUpgradeManager::onDeactivated() { reward_.stop(); }

int PlayerUpgradeManager::wallet() const { return GameManager::instance ? GameManager::instance->playerCoins : 0; }

// The loops in this file stay within the list and use the result directly; a caller that takes an
// index from outside must check for null.
Players* PlayerUpgradeManager::entry(int i, const char* what) {
  return upgrades::entryAt(player, i, "Player upgrades " + object().name, what);
}

void PlayerUpgradeManager::onFirstActivated() {
  std::vector<Ref<Info>> records;
  // The references are shared, not copied, so a level raised later is already part of what Save
  // writes.
  for (int i = 0; i < int(player.size()); ++i) records.push_back(entry(i, "first activation")->info);
  saving.info = std::move(records);
  // Comes before playerUnlocked, or the character would start with the levels set in the scene
  // instead of the saved ones.
  Load();
  // The levels reach the character now, whether or not the list is ever opened.
  playerUnlocked();
}

void PlayerUpgradeManager::playerUnlocked() {
  for (int i = 0; i < int(player.size()); ++i) {
    Players& p = *entry(i, "refresh");
    const Info& info = *p.info;
    if (Player* character = p.player) {
      // The level goes in before its setter runs, because the setter takes no argument and has to
      // find it in the field.
      character->currentSpeed = info.currentSpeedLevel;
      character->SpeedSetter();
      character->currentCapacityNo = info.currentCapacityLevel;
      character->CapacitySetter();
    }
    Upgradeinfo* row = p.uiInfo;
    // The character has its levels by now, so an entry without a row, or one not yet available,
    // still plays with them.
    if (!row) continue;
    row->object().setActive(true);
    // This list has no way to unlock an entry, so its rows never offer one.
    if (Button* unlock = row->unlockBtn) unlock->object().setActive(false);
    if (!info.isAvailaible) continue;
    upgrades::showUnlocked(*row, info);
    // This runs at every refresh, but the buttons may be attached only once, or one press would
    // buy several levels.
    if (!p.listenerAddedToBtn) {
      p.listenerAddedToBtn = true;
      upgrades::attachButtons(*this, *row, i);
    }
    setRows(p);
  }
}

// Needs p.uiInfo to be set; both callers check it first.
void PlayerUpgradeManager::setRows(Players& p) {
  // A video button shown once stays beside a buy button the wallet has since come to afford.
  const std::string who = "Player upgrades " + object().name;
  const Player* character = p.player;
  for (upgrades::Stat stat : {upgrades::Stat::speed, upgrades::Stat::capacity}) {
    std::string change;
    // The level tables belong to the character, so without one the change text stays empty.
    if (character)
      change = stat == upgrades::Stat::speed
                   ? upgrades::levelChange(character->speedLevels, p.info->currentSpeedLevel, 0, "%", 100.f)
                   : upgrades::levelChange(character->capacityLevels, p.info->currentCapacityLevel, "goods");
    upgrades::setRow(*p.uiInfo, *p.info, stat, wallet(), false, who, change);
  }
}

void PlayerUpgradeManager::UnLocked(int i) {
  playerUnlocked();
  Players* p = entry(i, "UnLocked");
  if (!p || !p->info->isAvailaible || !p->uiInfo) return;
  upgrades::showUnlocked(*p->uiInfo, *p->info);
  setRows(*p);
}

void PlayerUpgradeManager::UpgradeSpeed(int i) { upgrade(i, upgrades::Stat::speed, false); }
void PlayerUpgradeManager::UpgradeCapacity(int i) { upgrade(i, upgrades::Stat::capacity, false); }

void PlayerUpgradeManager::upgrade(int i, upgrades::Stat stat, bool rewarded) {
  save::CommitGroup commit;  // the wallet and the list's file
  // The request is used up before any early return, so it cannot linger when the entry is missing
  // or already at the top level.
  const bool speed = stat == upgrades::Stat::speed;
  (speed ? speedReward : capacityReward) = false;
  Players* p = entry(i, speed ? "UpgradeSpeed" : "UpgradeCapacity");
  if (!p) return;
  // A reference into the shared record. At kMaxLevel the method returns before paying, so a press
  // on a finished stat costs nothing.
  int& level = upgrades::level(*p->info, stat);
  if (level >= upgrades::kMaxLevel) return;
  // Only a granted reward is free.
  if (!rewarded && !upgrades::payForNext(*p->info, stat, Spending::playerLevel, "Player upgrades " + object().name)) return;
  sound::click();
  sound::upgrade();
  ++level;
  if (Player* character = p->player) {
    if (speed) {
      character->currentSpeed = level;
      character->SpeedSetter();
    } else {
      character->currentCapacityNo = level;
      character->CapacitySetter();
    }
  }
  // Follows both the payment and the raise, so the rows show the new level against the reduced
  // wallet.
  UnLocked(i);
  Save();
}

void PlayerUpgradeManager::RewardShowSpeed(int i) { upgrades::askForVideo(*this, i, upgrades::Stat::speed); }
void PlayerUpgradeManager::RewardShowCapacity(int i) { upgrades::askForVideo(*this, i, upgrades::Stat::capacity); }

// The reward event carries no arguments, so the flags and workerNoForReward tell what it was for.
// With neither flag set the reward belongs to another listener and is passed over.
void PlayerUpgradeManager::GiveReward() {
  if (speedReward) upgrade(workerNoForReward, upgrades::Stat::speed, true);
  if (capacityReward) upgrade(workerNoForReward, upgrades::Stat::capacity, true);
}

// Both models share one animator, so its avatar is swapped along with the model that is shown.
void PlayerUpgradeManager::MalePlayer() {
  sound::click();
  if (animator) animator->setAvatar(maleAvatar);
  if (malePlayer) malePlayer->setActive(true);
  if (femalePlayer) femalePlayer->setActive(false);
}

void PlayerUpgradeManager::FemalePlayer() {
  sound::click();
  if (animator) animator->setAvatar(femaleAvatar);
  if (femalePlayer) femalePlayer->setActive(true);
  if (malePlayer) malePlayer->setActive(false);
}

void PlayerUpgradeManager::Save() { saving::save(savePath, saving); }

// Changes the records only; the character and the rows follow at the next playerUnlocked.
void PlayerUpgradeManager::Load() {
  std::vector<Ref<Info>> records;
  for (const Players& p : player) records.push_back(p.info);
  upgrades::restoreLevels(records, savePath, "Player upgrades " + object().name);
}

void PlayerUpgradeManager::Clear() { saving::clear(savePath); }

}  // namespace sf
