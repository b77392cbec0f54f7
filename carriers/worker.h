#pragma once
// A hired worker: walks between its section's supply container and the shelves of its kind,
// filling its pile at the one and emptying it onto the others, paced like the player.
#include <cstdint>
#include <vector>

#include "platform/data/loader.h"
#include "platform/engine/object.h"
#include "state/records/records.h"
#include "store/section_worker.h"

namespace sf {

class RoomManager;
class InventoryStack;
class ObjectContainer;
class Animator;
class NavAgent;
class GoodsKinds;

class Worker : public Component, public SectionWorker {
  SF_COMPONENT(Worker)
 public:
  static void describe(TypeBuilder<Self>& t);

  StackTpye workerType = StackTpye::toys;
  Handle<RoomManager> roomManager;
  std::vector<Handle<InventoryStack>> stackForMe;
  Handle<SceneObject> containerDestination;
  Handle<SceneObject> stackDestination;
  Handle<Animator> anim;
  Handle<NavAgent> workerAI;
  StackTpye pickedObjType = StackTpye::none;
  StackTpye previousPickedType = StackTpye::none;
  std::int32_t maxCapactity = 7;  // units; read by nothing: the capacity levels decide
  std::vector<std::int32_t> CapacityLevels;  // units carried at each capacity level
  std::int32_t currentCapacityLevel = 0;  // index into CapacityLevels
  std::int32_t currentCapacity = 0;  // units carried at most, from the level
  std::int32_t pickedCapcity = 0;
  float time = 0;
  float pickTime = 0;  // seconds between two units picked at a container
  bool startTime = false;
  float dropTime = 0;  // seconds between two units dropped onto a shelf
  Handle<ObjectContainer> obj;
  Handle<InventoryStack> stack;
  std::vector<Handle<SceneObject>> pickedobjs;
  std::vector<float> speedLevels;  // the agent's metres per second at each speed level
  std::int32_t currentSpeed = 0;  // index into speedLevels
  TemplateRef speedUpgrade;
  Handle<SceneObject> speedUpgradeparticles;
  TemplateRef CapacityUpgrade;
  Handle<SceneObject> CapacityUpgradeparticles;
  Handle<SceneObject> uiParentImages;
  GoodsKinds* goods = nullptr;  // the goods table, which dresses the carried pile as the worker's kind looks

  // Seconds between two looks at the shelves while every one of them is full.
  static constexpr double kRecheck = 1.0;

  void onActivated() override;
  void onFirstActivated() override;
  void onFrame() override;
  void onTriggerStay(Collider& other) override;
  void onTriggerLeave(Collider& other) override;

  void CapacitySetter();
  void SpeedSetter();
  void UpgradeSpeedParticles();
  void UpgradeCapacityParticles();
  void ImagesUpgrade(const TemplateRef& img);
  void StackForMeadder() override;
  void PickingChecking();
  void Checking();
  void PickedObject();
  void DropObject();

 private:
  void sendTo(SceneObject* target);
  void showCarried(std::int32_t i, bool on);
};

}  // namespace sf
