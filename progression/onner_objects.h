#pragma once
// An unlock pad: while the player stands on it cash flows from the wallet into the pad in
// growing steps; once the bar reaches the price it opens what it guards and switches off.
#include <cstdint>
#include <string>

#include "platform/engine/object.h"
#include "progression/rewarded_video.h"
#include "state/records/records.h"
#include "state/stats.h"

namespace sf {

class RoomManager;
class GameManager;
class Text;
class Slider;
class InventoryObject;

enum class OnnerType : std::int32_t { room = 0, stack = 1, counter = 2, adVending = 3 };
SF_ENUM(OnnerType, room, stack, counter, adVending)

class OnnerObjects : public Component {
  SF_COMPONENT(OnnerObjects)
 public:
  static void describe(TypeBuilder<Self>& t);

  OnnerType typeOfObj = OnnerType::room;
  Handle<RoomManager> room;
  std::int32_t roomNo = 0;   // the section of `room` a shelf or counter pad opens in
  std::int32_t StackNo = 0;  // the shelf of that section a shelf pad opens
  bool allCashierUnlocks = false;
  Handle<GameManager> gm;
  std::int32_t roomNoToUnlock = 0;  // the game manager's room a room pad opens
  Handle<Text> remaintext;
  Handle<SceneObject> roomShowText;
  Handle<SceneObject> cashCounterText;
  std::int32_t price = 0;  // cash to pay
  Handle<Slider> priceSlider;
  bool collecting = false;
  float time = 0;
  Handle<SceneObject> playerLerpPos;
  float deductionAmount = 10;  // cash moved per frame; doubles every second while 500 or more is left

 private:
  float playerValue = 0;

 public:
  Item item;
  InventoryObject* cashInventory = nullptr;
  std::int32_t VendingMachineOnnerNo = 0;  // the game manager's vending machine an ad pad opens
  bool collectingMoney = true;
  std::int32_t tutTaskId = 0;  // tutorial task reported when paid (with tutorialLink)
  bool tutorialLink = false;
  std::string displayName;  // what the player sees it open ("Toys: second shelf"), for the balance report

 private:
  bool adViewOnce = false;

 public:
  static constexpr float kStartStep = 10;
  // The bar counts as full this close to the price.
  static constexpr float kFullMargin = 0.2f;

  void onActivated() override;
  void onFirstActivated() override;
  void onFrame() override;
  void onTriggerStay(Collider& other) override;
  void onTriggerLeave(Collider& other) override;

  void GiveReward();

  float paidTarget() const { return playerValue; }
  bool videoPending() const { return adViewOnce; }

 private:
  void transferStep();
  bool checkTarget() const;
  bool barFull() const;
  void refreshLabel();
  void pullPlayer();
  void stopCashEffect();
  void vibrate();
  void completeStack();
  void completeCounter();
  void completeRoom();
  // Books what it opened for the run's counts.
  void opened();
  // What the cash it takes is booked as.
  Spending spending() const;

  RewardListener reward_;
  bool opens_ = true;  // the shelf or section it names exists
};

}  // namespace sf
