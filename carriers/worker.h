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

  // ---- designer-set, as describe() lists them
  StackTpye workerType = StackTpye::toys;  // the kind it carries from its section's crate to its shelves
  Handle<RoomManager> roomManager;         // its room, which tells it its section's shelves
  Handle<SceneObject> stackDestination;
  std::int32_t maxCapactity = 7;           // units; read by nothing: the capacity levels decide
  std::vector<std::int32_t> CapacityLevels;  // units carried at each capacity level; 5 entries, each 1 or more
  std::int32_t currentCapacityLevel = 0;   // level 0 to 4: index into CapacityLevels
  std::int32_t currentCapacity = 0;        // units carried at most, from the level; 0 or more
  float pickTime = 0;                      // seconds between two units picked at a container; 0 or more
  float dropTime = 0;                      // seconds between two units dropped onto a shelf; 0 or more
  std::vector<Handle<SceneObject>> pickedobjs;  // the carried pile, bottom first; as long as the largest capacity
  std::vector<float> speedLevels;          // metres a second at each speed level; 5 entries, each > 0
  std::int32_t currentSpeed = 0;           // level 0 to 4: index into speedLevels
  TemplateRef speedUpgrade;                // the image placed over it when a speed level is bought
  Handle<SceneObject> speedUpgradeparticles;
  TemplateRef CapacityUpgrade;             // the image placed over it when a capacity level is bought
  Handle<SceneObject> CapacityUpgradeparticles;
  Handle<SceneObject> uiParentImages;      // where those images go
  GoodsKinds* goods = nullptr;             // the goods table, which dresses the carried pile as its kind looks

  // ---- run-time state, shown in the dump
  std::vector<Handle<InventoryStack>> stackForMe;  // its section's open shelves, in the order it stocks them
  Handle<SceneObject> containerDestination;        // its section's crate anchor
  Handle<Animator> anim;
  Handle<NavAgent> workerAI;
  StackTpye pickedObjType = StackTpye::none;
  StackTpye previousPickedType = StackTpye::none;
  std::int32_t pickedCapcity = 0;  // units carried now
  float time = 0;                  // seconds since the last pick or drop
  bool startTime = false;
  Handle<ObjectContainer> obj;     // the crate it stands at
  Handle<InventoryStack> stack;    // the shelf it stands at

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
