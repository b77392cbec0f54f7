#pragma once
// The player's own upgrades: speed and capacity levels of the player character, bought on the
// player tab of a staff station's panel, applied to the character from the start of the scene.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/engine/object.h"
#include "progression/rewarded_video.h"
#include "progression/upgrade_rows.h"
#include "state/records/records.h"
#include "state/saving.h"

namespace sf {

class Player;
class Animator;

// One entry of the list.
struct Players {
  SF_RECORD(Players, player, info, uiInfo, listenerAddedToBtn)
  SF_RECORD_STATE(listenerAddedToBtn)
  Handle<Player> player;
  Ref<Info> info = std::make_shared<Info>();
  Handle<Upgradeinfo> uiInfo;
  bool listenerAddedToBtn = false;
};

class PlayerUpgradeManager : public Component, public SavingBehaviour {
  SF_COMPONENT(PlayerUpgradeManager)
 public:
  static void describe(TypeBuilder<Self>& t);

  static PlayerUpgradeManager* instance;

  Handle<SceneObject> uiParent;
  std::vector<Players> player;
  std::string savePath;
  SavingInfo saving;
  Handle<SceneObject> malePlayer;
  Handle<SceneObject> femalePlayer;
  std::string maleAvatar;
  std::string femaleAvatar;
  Handle<Animator> animator;
  bool speedReward = false;
  bool capacityReward = false;
  std::int32_t workerNoForReward = 0;

  ~PlayerUpgradeManager() override;
  void onCreated() override;
  void onActivated() override;
  void onDeactivated() override;
  void onFirstActivated() override;

  void playerUnlocked();
  void UnLocked(int i);
  void UpgradeSpeed(int i);
  void UpgradeCapacity(int i);
  void RewardShowSpeed(int i);
  void RewardShowCapacity(int i);
  void GiveReward();
  void MalePlayer();
  void FemalePlayer();

  void Save();
  void Load();
  void Clear() override;
  const std::string& saveFile() const override { return savePath; }

 private:
  Players* entry(int i, const char* what);
  void setRows(Players& p);
  void upgrade(int i, upgrades::Stat stat, bool rewarded);
  int wallet() const;

  RewardListener reward_;
};

}  // namespace sf
