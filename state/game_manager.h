#pragma once
// The play scene's game manager: restores the saved game at start, owns the wallet's shown
// balance, which rooms and vending machines are open, and the courier and interstitial timers.
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/object.h"
#include "state/inventory.h"
#include "state/records/records.h"
#include "state/stats.h"
#include "state/tutorial_link.h"

namespace sf {

class Text;
class Slider;
class Button;
class SceneLoad;

// One room of the store, in unlocking order.
struct TotalRooms {
  SF_RECORD(TotalRooms, room, isAvailable, roomOnner, roomWalls)
  Handle<SceneObject> room;   // activated when the room is open
  bool isAvailable = false;   // designer default; overwritten from the save file at start
  Handle<SceneObject> roomOnner;
  std::vector<Handle<SceneObject>> roomWalls;  // each carries a designer tween played on unlocking
};

class GameManager : public Component, public SavingBehaviour {
  SF_COMPONENT(GameManager)
 public:
  static void describe(TypeBuilder<Self>& t);

  static GameManager* instance;
  static constexpr int kFirstPlayGrant = 2500;
  // Preference key noted while the grant is being given: the balance the wallet holds once
  // the grant is in it.
  static constexpr const char* kGrantNote = "ftpBalance";

  Handle<TutorialLink> tutorialManger;
  Handle<SceneObject> player;
  int playerCoins = 0;
  Handle<Text> playerCoinText;
  std::vector<TotalRooms> roomManagers;
  int roomUnlocked = 0;
  bool turnbyturnOnner = false;
  std::string savePath;
  RoomManagerSaving savings;
  Item item;
  InventoryObject* cashInventory = nullptr;
  Handle<SceneObject> cashMan;
  Handle<Button> customerUpgradeBtn;
  Handle<Button> playerUpgradeBtn;
  Handle<SceneObject> mainCam;
  Handle<SceneObject> otherCam;
  std::vector<Handle<SceneObject>> VendingMachines;
  std::vector<Handle<SceneObject>> VendingMachinesOnners;
  Handle<Slider> loadingbar;
  Handle<SceneObject> loadingpanel;
  Handle<SceneObject> adImage;
  Handle<Text> adText;

  ~GameManager() override;
  void onCreated() override;
  void onFirstActivated() override;

  // The designers' operations book what they move as other income or spending.
  void AddPlayerCash(int amount);
  void RemovePlayerCash(int amount);
  // The same, booked as what the cash came from or went on.
  void earnCash(int amount, Income from);
  void spendCash(int amount, Spending on);
  void unlockRoom(int roomNo);
  void VendingMachineUnlocked(int vendingNo);
  void CashManSpawner();
  void Adpreviwer();
  void Vibrate();
  void HomeBtn();
  void DoLoadingAnimation(SceneObject* target);

  void Save();
  void Load();
  void Clear() override;
  const std::string& saveFile() const override { return savePath; }

  int randomTime() const { return randomTime_; }
  // The background load started by HomeBtn (null before).
  const std::shared_ptr<SceneLoad>& homeLoad() const { return homeLoad_; }

 private:
  // Returns whether the wallet was saved.
  bool refreshBalance(int shownBefore);
  void firstPlayGrant();
  bool addPlayerCash(int amount);
  void showNextRoomPad();
  Routine CashManSpawned();
  Routine AdCount();
  Routine Wait();
  Routine WaitForLoading(Handle<SceneObject> target);

  int randomTime_ = 0;
  std::shared_ptr<SceneLoad> homeLoad_;
};

}  // namespace sf
