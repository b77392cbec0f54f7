#pragma once
// A section's checkout desk: the queue of customers who have finished shopping, billing of
// the head customer while someone serves, and the takings paid onto the cash stack.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/data/loader.h"
#include "platform/engine/object.h"
#include "store/customer_queue.h"

namespace sf {

class RoomManager;
class Customer;
class CashStack;
class Animator;
class Slider;
class AudioSource;

class CashCounter : public Component, public CustomerQueue {
  SF_COMPONENT(CashCounter)
 public:
  static void describe(TypeBuilder<Self>& t);

  RoomManager* roomManager = nullptr;
  std::vector<Customer*> cust;
  std::int32_t customerNo = 0;
  std::int32_t totalCashCapacity = 100;
  std::int32_t currentCashCapacity = 50;
  std::int32_t cashInCounter = 0;
  std::vector<std::int32_t> cashCapacityLevels;
  std::int32_t currentCash = 0;
  CashStack* cashStack = nullptr;
  bool cashierAvailaible = false;
  bool collecting = false;
  float time = 0;
  float fastestTime = 0;
  float currentCollectingTime = 0;  // seconds to bill one customer
  std::vector<float> timeLevels;  // seconds to bill one customer, at each speed level
  std::int32_t currenttime = 0;
  std::vector<SceneObject*> positons;
  SceneObject* cashier = nullptr;
  Animator* anim = nullptr;
  bool oncePlayanim = false;
  SceneObject* playerCashierCollider = nullptr;
  SceneObject* sliderObject = nullptr;
  Slider* slider = nullptr;
  TemplateRef speedUpgrade;
  SceneObject* speedUpgradeparticles = nullptr;
  TemplateRef CapacityUpgrade;
  SceneObject* CapacityUpgradeparticles = nullptr;
  SceneObject* uiParentImages = nullptr;
  AudioSource* cashCounterSource = nullptr;
  std::string cashInClip;

  void onFirstActivated() override;
  void onFrame() override;
  void onTriggerStay(Collider& other) override;

  void SpeedSetter();
  void CapacitySetter();
  void UpgradeSpeedParticles();
  void UpgradeCapacityParticles();
  void ImagesUpgrade(const TemplateRef& img);
  void CashierUnlocked();
  void Cashierlocked();
  void AddCustomer(Customer* c) override;
  void CustomerSetter();
  void RemoveCustomer(Customer* c);
  void customerCleared();

 private:
  Customer* customer_ = nullptr;
};

// The cashier area: the player standing here serves the counter.
class PlayerAsAcashier : public Component {
  SF_COMPONENT(PlayerAsAcashier)
 public:
  static void describe(TypeBuilder<Self>& t);

  CashCounter* cashDesk = nullptr;
  bool tutorialLink = false;
  std::int32_t tutTaskNo = 0;

  void onTriggerEnter(Collider& other) override;
  void onTriggerLeave(Collider& other) override;
};

}  // namespace sf
