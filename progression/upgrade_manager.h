#pragma once
// A staff upgrade station: a trigger area that opens the upgrade panel with its list of
// workers and cashiers, where the player hires them and buys their speed and capacity levels.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/engine/object.h"
#include "progression/rewarded_video.h"
#include "progression/upgrade_rows.h"
#include "state/records/records.h"
#include "state/saving.h"

namespace sf {

class Worker;
class CashCounter;
class Button;
class FollowCamera;
class GameManager;

enum class Upgradeable : std::int32_t { customer = 0, cashdesk = 1 };
SF_ENUM(Upgradeable, customer, cashdesk)

// One staff entry of a station.
struct Workers {
  SF_RECORD(Workers, toUpgrade, worker, cashUpgrade, info, uiInfo, listenerAddedToBtn, unlockPrice)
  SF_RECORD_STATE(listenerAddedToBtn)
  Upgradeable toUpgrade = Upgradeable::customer;
  Handle<Worker> worker;
  Handle<CashCounter> cashUpgrade;
  Ref<Info> info = std::make_shared<Info>();
  Handle<Upgradeinfo> uiInfo;
  bool listenerAddedToBtn = false;
  std::int32_t unlockPrice = 0;  // cash to hire
};

// What hiring a worker or a counter's cashier costs, on the worker or the counter itself: a
// station with no entries written lists the staff of its shop from these.
class StaffOffer : public Component {
  SF_COMPONENT(StaffOffer)
 public:
  static void describe(TypeBuilder<Self>& t);

  // ---- designer-set
  std::int32_t unlockPrice = 0;                      // cash to hire; 0 or more
  std::vector<std::int32_t> priceSpeed;              // cash for the next speed level, by level; 4 entries
  std::vector<std::int32_t> CurrentCapacityPrice;    // cash for the next capacity level, by level; 4 entries
};

class UpgradeManager : public Component, public SavingBehaviour {
  SF_COMPONENT(UpgradeManager)
 public:
  static void describe(TypeBuilder<Self>& t);

  Handle<SceneObject> uiParent;
  Handle<SceneObject> upgrdationpanel;
  std::vector<Workers> workers;
  std::string savePath;
  SavingInfo saving;
  Handle<Button> playerUpgradeBtn;
  Handle<Button> CustomersUpgradeBtn;
  bool speedReward = false;
  bool capacityReward = false;
  std::int32_t workerNoForReward = 0;
  bool tutorialLink = false;
  std::int32_t tutTaskNo1 = 0;  // tutorial task reported when the player steps in (with tutorialLink)
  Handle<FollowCamera> vcam;

  // The camera's look at an upgraded worker or counter.
  static constexpr double kShotSeconds = 4.0;

  // No entries written: the workers of its shop's sections, then their counters' cashiers,
  // each with its StaffOffer, and the rows of its list (uiParent's) in that order.
  void onCreated() override;
  void onActivated() override;
  void onDeactivated() override;
  void onTriggerEnter(Collider& other) override;
  void onTriggerLeave(Collider& other) override;

  void WorkerUnlocked(bool imgOnner);
  void OnPlayerEnter();
  void UnLocked(int i);
  void UpgradeSpeed(int i);
  void UpgradeCapacity(int i);
  void RewardShowSpeed(int i);
  void RewardShowCapacity(int i);
  void GiveReward();
  void UnlockCustomer(int i);
  void UnlockCashier(int i);
  void PlayerBtn();
  void CustomerBtn();

  void Save();
  void Load();
  void Clear() override;
  const std::string& saveFile() const override { return savePath; }

  // Camera shots under way.
  int shotsRunning() const { return shots_; }

 private:
  Workers* entry(int i, const char* what);
  void refreshEntry(int i, bool imgOnner);
  void setRows(Workers& w);
  std::string changeOf(const Workers& w, upgrades::Stat stat) const;
  void upgrade(int i, upgrades::Stat stat, bool rewarded);
  void shotOn(SceneObject* target);
  Routine CamOher(Handle<SceneObject> target);
  void endShot();
  void restoreView();
  void takeCamera();
  int wallet() const;

  RewardListener reward_;
  std::vector<bool> unlockListenerAdded_;
  int shots_ = 0;
};

}  // namespace sf
