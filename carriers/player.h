#pragma once
// The player character as a carrier: picks goods at supply containers into a carried pile and
// drops them onto shelves of the same kind, paced by one timer.
#include <cstdint>
#include <vector>

#include "platform/engine/object.h"
#include "state/records/records.h"

namespace sf {

class InventoryObject;
class CharacterMotor;
class Animator;
class ObjectContainer;
class InventoryStack;
class Material;
class ParticleEffect;
class GoodsKinds;

class Player : public Component {
  SF_COMPONENT(Player)
 public:
  static void describe(TypeBuilder<Self>& t);

  static Player* instance;

  InventoryObject* inventory = nullptr;
  StackTpye pickedObjType = StackTpye::none;
  StackTpye previousPickedType = StackTpye::none;
  std::int32_t maxCapactity = 7;  // units; read by nothing: the capacity levels decide
  std::int32_t currentCapacity = 0;  // units carried at most, from the level
  std::int32_t pickedCapcity = 0;
  std::vector<std::int32_t> capacityLevels;  // units carried at each capacity level
  std::int32_t currentCapacityNo = 0;  // index into capacityLevels
  float time = 0;
  float pickTime = 0;  // seconds between two units picked at a container
  bool startTime = false;
  float dropTime = 0;  // seconds between two units dropped onto a shelf
  Handle<CharacterMotor> character;
  std::vector<float> speedLevels;  // the motor's speed factor at each speed level
  std::int32_t currentSpeed = 0;  // index into speedLevels
  Handle<Animator> anim;
  Handle<ObjectContainer> obj;    // the container being picked from
  Handle<InventoryStack> stack;   // the shelf being stocked
  std::vector<Handle<SceneObject>> pickedobjs;
  std::vector<Handle<SceneObject>> pickedPizas;
  std::vector<Material*> matsPicObjs;
  Handle<SceneObject> pointToGO;
  bool canLerp = false;
  float lerpSpeed = 0;  // share of the way to pointToGO closed per second (at most all of it in a frame)
  Handle<ParticleEffect> playerCash;
  GoodsKinds* goods = nullptr;  // the goods table: which pile a kind goes in and how it looks; none: as the Part has it

  ~Player() override;
  void onCreated() override;
  void onFirstActivated() override;
  void onFrame() override;
  void onTriggerEnter(Collider& other) override;
  void onTriggerStay(Collider& other) override;
  void onTriggerLeave(Collider& other) override;
  void onQuit() override;

  void SpeedSetter();
  void CapacitySetter();
  void PickedObject();
  void DropObject();
  // One unit off the top of the pile, to nowhere (taken out of the carried-goods panel).
  void ThrowAway();
  void MaterialPickedObjects(StackTpye kind);
  void Vibrate();
  void lerpFalse();
  void FalseLerphere();

 private:
  void showCarried(bool pizza, std::int32_t i, bool on);
  // Whether `kind` is carried in the flat pile (pickedPizas): pizza, or what the table says.
  bool flatPile(StackTpye kind) const;
  void emptyHanded();
};

}  // namespace sf
