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

  // ---- designer-set, as describe() lists them
  Handle<RoomManager> roomManager;
  std::int32_t totalCashCapacity = 100;    // cash pieces; read by nothing; 0 or more
  std::int32_t currentCashCapacity = 50;   // cash pieces the stack holds, from the level; 0 or more
  std::int32_t cashInCounter = 0;          // read by nothing
  std::vector<std::int32_t> cashCapacityLevels;  // cash pieces the stack holds at each capacity level; 5 entries
  std::int32_t currentCash = 0;            // capacity level 0 to 4: index into cashCapacityLevels
  Handle<CashStack> cashStack;
  bool cashierAvailaible = false;          // someone serves: the hired cashier or the player in the area
  float fastestTime = 0;                   // seconds; read by nothing; 0 or more
  float currentCollectingTime = 0;         // seconds to bill one customer, from the level; 0 or more
  std::vector<float> timeLevels;           // seconds to bill one customer at each speed level; 5 entries, each > 0
  std::int32_t currenttime = 0;            // speed level 0 to 4: index into timeLevels
  std::vector<Handle<SceneObject>> positons;  // the queue's places, head first
  Handle<SceneObject> cashier;
  Handle<Animator> anim;
  Handle<SceneObject> playerCashierCollider;  // the area the player serves from while no cashier is hired
  Handle<SceneObject> sliderObject;
  Handle<Slider> slider;                   // the billing bar over the counter
  TemplateRef speedUpgrade;                // the image placed over it when a speed level is bought
  Handle<SceneObject> speedUpgradeparticles;
  TemplateRef CapacityUpgrade;             // the image placed over it when a capacity level is bought
  Handle<SceneObject> CapacityUpgradeparticles;
  Handle<SceneObject> uiParentImages;      // where those images go
  std::string cashInClip;                  // the sound of a customer's payment

  // ---- run-time state, shown in the dump
  std::vector<Handle<Customer>> cust;  // the queue, head first
  std::int32_t customerNo = 0;         // customers in the queue
  bool collecting = false;             // billing the head now
  float time = 0;                      // seconds of the current billing
  bool oncePlayanim = false;
  Handle<AudioSource> cashCounterSource;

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
  Handle<Customer> customer_;
};

// The cashier area: the player standing here serves the counter.
class PlayerAsAcashier : public Component {
  SF_COMPONENT(PlayerAsAcashier)
 public:
  static void describe(TypeBuilder<Self>& t);

  Handle<CashCounter> cashDesk;
  bool tutorialLink = false;
  std::int32_t tutTaskNo = 0;  // tutorial task reported when the player steps in (with tutorialLink)

  void onTriggerEnter(Collider& other) override;
  void onTriggerLeave(Collider& other) override;
};

}  // namespace sf
