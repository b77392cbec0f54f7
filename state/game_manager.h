#pragma once
// The play scene's game manager: restores the saved game at start, owns the wallet's shown
// balance, which rooms and vending machines are open, and the courier and interstitial timers.
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/object.h"
#include "state/inventory.h"
#include "state/records/records.h"
#include "state/tutorial_link.h"

namespace sf {

class Text;
class Slider;
class Button;
class SceneLoad;

// One room of the store, in unlocking order.
struct TotalRooms {
  SF_RECORD(TotalRooms, room, isAvailable, roomOnner, roomWalls)
  SceneObject* room = nullptr;  // activated when the room is open
  bool isAvailable = false;     // designer default; overwritten from the save file at start
  SceneObject* roomOnner = nullptr;
  std::vector<SceneObject*> roomWalls;  // each carries a designer tween played on unlocking
};

class GameManager : public Component {
  SF_COMPONENT(GameManager)
 public:
  static void describe(TypeBuilder<Self>& t);

  static GameManager* instance;

  Handle<TutorialLink> tutorialManger;
  SceneObject* player = nullptr;
  int playerCoins = 0;
  Text* playerCoinText = nullptr;
  std::vector<TotalRooms> roomManagers;
  int roomUnlocked = 0;
  bool turnbyturnOnner = false;
  std::string savePath;
  RoomManagerSaving savings;
  Item item;
  InventoryObject* cashInventory = nullptr;
  SceneObject* cashMan = nullptr;
  Button* customerUpgradeBtn = nullptr;
  Button* playerUpgradeBtn = nullptr;
  SceneObject* mainCam = nullptr;
  SceneObject* otherCam = nullptr;
  std::vector<SceneObject*> VendingMachines;
  std::vector<SceneObject*> VendingMachinesOnners;
  Slider* loadingbar = nullptr;
  SceneObject* loadingpanel = nullptr;
  SceneObject* adImage = nullptr;
  Text* adText = nullptr;

  ~GameManager() override;
  void onCreated() override;
  void onFirstActivated() override;

  void AddPlayerCash(int amount);
  void RemovePlayerCash(int amount);
  void unlockRoom(int roomNo);
  void VendingMachineUnlocked(int vendingNo);
  void CashManSpawner();
  void Adpreviwer();
  void Vibrate();
  void HomeBtn();
  void DoLoadingAnimation(SceneObject* target);

  void Save();
  void Load();
  void Clear();

  int randomTime() const { return randomTime_; }
  // The background load started by HomeBtn (null before).
  const std::shared_ptr<SceneLoad>& homeLoad() const { return homeLoad_; }

 private:
  void refreshBalance(int shownBefore);
  void showNextRoomPad();
  Routine CashManSpawned();
  Routine AdCount();
  Routine Wait();
  Routine WaitForLoading(SceneObject* target);

  int randomTime_ = 0;
  std::shared_ptr<SceneLoad> homeLoad_;
};

}  // namespace sf
