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

  Handle<NavAgent> set;
  Handle<RoomManager> roomManager;
  StackTpye customerWants = StackTpye::toys;
  Handle<CustomerQueue> cashCounter;
  Handle<InventoryStack> stack;
  std::int32_t posConsumed = 0;
  std::int32_t roomConsumed = 0;
  std::int32_t stackConsumed = 0;
  std::int32_t currentCapacity = 0;  // units it takes from the shelf before it queues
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
  Handle<SceneObject> leavePos;
  std::vector<Handle<SceneObject>> shopingBag;
  Vec3 initialPos{0.f};
  std::vector<Handle<SceneObject>> happyEmojis;
  std::vector<Handle<SceneObject>> sadEmojis;
  Handle<SceneObject> imgIconParent;
  Handle<WantImages> imagesIcon;
  Handle<Text> capacityText;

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
  static void showRandom(const std::vector<Handle<SceneObject>>& faces, Engine& engine);
};

}  // namespace sf
