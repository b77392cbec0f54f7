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

  // ---- designer-set, as describe() lists them
  InventoryObject* inventory = nullptr;  // the loose items it picked up
  std::int32_t maxCapactity = 7;         // units; read by nothing: the capacity levels decide
  std::int32_t currentCapacity = 0;      // units carried at most, from the level; 0 or more
  std::vector<std::int32_t> capacityLevels;  // units carried at each capacity level; 5 entries, each 1 or more
  std::int32_t currentCapacityNo = 0;    // capacity level 0 to 4: index into capacityLevels
  float pickTime = 0;                    // seconds between two units picked at a container; 0 or more
  float dropTime = 0;                    // seconds between two units dropped onto a shelf; 0 or more
  std::vector<float> speedLevels;        // the motor's speed factor at each speed level; 5 entries, each > 0
  std::int32_t currentSpeed = 0;         // speed level 0 to 4: index into speedLevels
  std::vector<Handle<SceneObject>> pickedobjs;   // the goods pile, bottom first; as long as the largest capacity
  std::vector<Handle<SceneObject>> pickedPizas;  // the flat pile (pizza), likewise
  std::vector<Material*> matsPicObjs;    // without a goods table: the goods pile's dress by kind, as the Part lists it
  Handle<SceneObject> pointToGO;         // where it is pulled to (a pad's standing point)
  bool canLerp = false;
  float lerpSpeed = 0;  // share of the way to pointToGO closed per second (at most all of it in a frame); 0 or more
  Handle<ParticleEffect> playerCash;
  GoodsKinds* goods = nullptr;  // the goods table: which pile a kind goes in and how it looks; none: as the Part has it

  // ---- run-time state, shown in the dump
  StackTpye pickedObjType = StackTpye::none;
  StackTpye previousPickedType = StackTpye::none;
  std::int32_t pickedCapcity = 0;  // units carried now
  float time = 0;                  // seconds since the last pick or drop
  bool startTime = false;
  Handle<CharacterMotor> character;
  Handle<Animator> anim;
  Handle<ObjectContainer> obj;    // the container being picked from
  Handle<InventoryStack> stack;   // the shelf being stocked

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
