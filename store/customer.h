#pragma once
// A shopper from a room's pool: walks to its standing place, takes its units, queues, pays or
// gives up, and leaves through the exit back into the pool.
#include <cstdint>
#include <vector>

#include "platform/engine/object.h"
#include "state/records/records.h"
#include "store/customer_observer.h"

namespace sf {

class NavAgent;
class RoomManager;
class WantImages;
class Text;

class Customer : public Component, public IObserver {
  SF_COMPONENT(Customer)
 public:
  static void describe(TypeBuilder<Self>& t);

  NavAgent* set = nullptr;
  RoomManager* roomManager = nullptr;
  StackTpye customerWants = StackTpye::toys;
  CustomerQueue* cashCounter = nullptr;
  InventoryStack* stack = nullptr;
  std::int32_t posConsumed = 0;
  std::int32_t roomConsumed = 0;
  std::int32_t stackConsumed = 0;
  std::int32_t currentCapacity = 0;
  std::int32_t pickedCapcity = 0;
  bool doneShopping = false;
  bool doneBilling = false;
  float time = 0;
  float pickTime = 0;  // seconds between two units taken from the shelf
  bool startTime = false;
  float waitingTIme = 0;
  float checkForOtherStackTime = 0;
  bool waitingStart = false;
  float StartPickTime = 2;    // seconds at the shelf before the first unit
  float maxWaitingTime = 180;  // seconds of waiting before giving up
  SceneObject* leavePos = nullptr;
  std::vector<SceneObject*> shopingBag;
  Vec3 initialPos{0.f};
  std::vector<SceneObject*> happyEmojis;
  std::vector<SceneObject*> sadEmojis;
  SceneObject* imgIconParent = nullptr;
  WantImages* imagesIcon = nullptr;
  Text* capacityText = nullptr;

  void onActivated() override;
  void onFrame() override;
  void onTriggerEnter(Collider& other) override;
  void onTriggerStay(Collider& other) override;
  void onDeactivated() override;

  // IObserver
  void Notify() override {}
  void PositionSetter(SceneObject* pos) override;
  void PositionConsumed(int room, int stackNo, int posNo) override;
  void Outpostitions(SceneObject* pos) override;
  void GoinGout() override;
  void StackSetter(InventoryStack* shelf, CustomerQueue* counter) override;

  void ImageOnner(StackTpye wants, bool val);
  void PickedObject();

 private:
  void showBubble(bool on);
  static void showRandom(const std::vector<SceneObject*>& faces, Engine& engine);
};

}  // namespace sf
