/*
 * Runs the player's carrying: trigger volumes decide what it may do, one timer paces it, and a
 * pile of visuals shows the result. While the player stands in a container or dropper volume,
 * onTriggerStay remembers the component there and calls PickedObject or DropObject, and onFrame
 * advances the timer both wait on. pickedCapcity is the number of units carried and also the index
 * of the next visual, so picking shows a visual before counting up and dropping counts down before
 * hiding one. Loose ground items go another way, through onTriggerEnter into the inventory.
 */
#include "carriers/player.h"

#include <algorithm>

#include "platform/data/registry.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/physics.h"
#include "platform/render/mesh.h"
#include "platform/services/animator.h"
#include "platform/services/character_motor.h"
#include "platform/services/device.h"
#include "platform/services/input.h"
#include "platform/services/particles.h"
#include "state/goods.h"
#include "state/inventory.h"
#include "state/sound_link.h"
#include "state/stats.h"
#include "store/inventory_stack.h"
#include "store/object_container.h"

namespace sf {

SF_REGISTER_TYPE(Player);

// The level ranges and table lengths belong together: level 4 is the last index of a five-entry
// table, and the setters index with it directly. Change one and the other must follow.
void Player::describe(TypeBuilder<Player>& t) {
  t.fields(SF_MEMBERS(inventory, maxCapactity, currentCapacity, capacityLevels, currentCapacityNo, pickTime,
                      dropTime, speedLevels, currentSpeed, pickedobjs, pickedPizas, matsPicObjs, pointToGO,
                      canLerp, lerpSpeed, playerCash, goods))
      .field(SF_MEMBER(currentCapacity)).unit("units").min(0)
      .field(SF_MEMBER(capacityLevels)).unit("units").min(1).entries(5)
      .field(SF_MEMBER(currentCapacityNo)).unit("level").range(0, 4)
      .field(SF_MEMBER(pickTime)).unit("seconds").min(0)
      .field(SF_MEMBER(dropTime)).unit("seconds").min(0)
      .field(SF_MEMBER(speedLevels)).unit("share of the walking speed").above(0).entries(5)
      .field(SF_MEMBER(currentSpeed)).unit("level").range(0, 4)
      .field(SF_MEMBER(lerpSpeed)).unit("share a second").min(0)
      .state(SF_MEMBERS(pickedObjType, previousPickedType, pickedCapcity, time, startTime, character, anim,
                        obj, stack))
      .ops(SF_MEMBERS(SpeedSetter, CapacitySetter, Vibrate, lerpFalse, FalseLerphere));
}

Player* Player::instance = nullptr;

Player::~Player() {
  // Cleared only by the instance that holds it, so destroying an earlier player leaves the pointer
  // to a later one intact.
  if (instance == this) instance = nullptr;
}

void Player::onCreated() { instance = this; }

void Player::onFirstActivated() {
  character = object().get<CharacterMotor>();
  anim = object().get<Animator>();
  if (!anim) anim = object().getInChildren<Animator>(true);
}

// Levels are 0 to 4 and the tables hold five entries, as the description makes the files keep.
void Player::SpeedSetter() {
  // The upgrade list applies the saved level at its own first activation, which may come
  // before ours: find the motor now rather than drop the level.
  if (!character) character = object().get<CharacterMotor>();
  // A level outside the table makes at() throw; a negative one does too, since the cast turns it
  // into a huge index.
  if (character) character->speedIncrease = speedLevels.at(static_cast<size_t>(currentSpeed));
}

void Player::CapacitySetter() { currentCapacity = capacityLevels.at(static_cast<size_t>(currentCapacityNo)); }

void Player::showCarried(bool pizza, std::int32_t i, bool on) {
  std::vector<Handle<SceneObject>>& pile = pizza ? pickedPizas : pickedobjs;
  // A bad index is a failure, but an empty handle inside the pile is merely skipped.
  SF_FAIL_IF(i < 0 || static_cast<size_t>(i) >= pile.size(),
             "Player: no carried visual {} ({} {} visuals)", i, pile.size(), pizza ? "pizza" : "goods");
  if (SceneObject* o = pile[static_cast<size_t>(i)]) o->setActive(on);
}

// Takes one unit from obj once the timer has passed pickTime. With pickTime 0.12 and frames of
// 0.05 s the timer reads 0.05, 0.10, 0.15, so a unit comes every third frame and the 0.03 s left
// over is dropped. The first call only starts the timer.
void Player::PickedObject() {
  startTime = true;
  if (!(time > pickTime)) return;
  time = 0;
  if (pickedCapcity >= currentCapacity || !obj) return;
  sound::pickAndDrop();
  pickedObjType = previousPickedType = obj->objectContainedType;
  // The kind must already be stored here: it selects the pile now, and again when the unit is
  // dropped or thrown away.
  if (flatPile(pickedObjType)) {
    showCarried(true, pickedCapcity, true);
    if (goods) MaterialPickedObjects(pickedObjType);
  } else {
    showCarried(false, pickedCapcity, true);
    MaterialPickedObjects(pickedObjType);
  }
  ++pickedCapcity;
  if (pickedCapcity == currentCapacity) Vibrate();
  obj->ObjectRemover();
}

// Puts the top unit on the remembered shelf. It relies on onTriggerStay to have checked that
// something is carried and that the kind matches the shelf.
void Player::DropObject() {
  startTime = true;
  if (!(time > dropTime)) return;
  // Every paced attempt sounds, also one that drops nothing.
  sound::pickAndDrop();
  time = 0;
  if (pickedCapcity < 0 || !stack || stack->fullCapcity) return;
  --pickedCapcity;
  showCarried(flatPile(pickedObjType), pickedCapcity, false);
  stockShelf(*stack, storeStats(engine()).stockedByPlayer);
  // Runs after the visual is hidden, because emptyHanded clears the kind that told showCarried
  // which pile to use.
  if (pickedCapcity == 0) {
    emptyHanded();
    Vibrate();
  }
}

// Ignores the timer and touches no shelf or stocking count; an empty pile is left as it is.
void Player::ThrowAway() {
  if (pickedCapcity <= 0) return;
  --pickedCapcity;
  showCarried(flatPile(pickedObjType), pickedCapcity, false);
  if (pickedCapcity == 0) emptyHanded();
}

void Player::emptyHanded() {
  pickedObjType = previousPickedType = StackTpye::none;
  if (anim) anim->setBool("pick", false);
}

// With a goods table its rows alone decide, so a kind without a row, even pizza, goes in the
// ordinary pile.
bool Player::flatPile(StackTpye kind) const {
  if (!goods) return kind == StackTpye::pizza;
  const GoodsKind* row = goods->find(kind);
  return row && row->flatPile;
}

// Dresses the whole pile rather than just the new unit. Without a table the kind picks a fixed
// slot of matsPicObjs: basketBall takes index 5, so the list needs at least six entries for it.
void Player::MaterialPickedObjects(StackTpye kind) {
  if (goods) {
    // The table's look, model and all, on the pile the kind goes in.
    dressGoods(flatPile(kind) ? pickedPizas : pickedobjs, goods->find(kind));
    return;
  }
  int m = -1;
  switch (kind) {
    case StackTpye::toys: m = 2; break;
    case StackTpye::basketBall: m = 5; break;
    case StackTpye::RugyBall: m = 6; break;
    case StackTpye::menCloth: m = 4; break;
    case StackTpye::femaleCloth: m = 3; break;
    case StackTpye::mobile: m = 1; break;
    case StackTpye::laptop: m = 0; break;
    default: return;  // cloths keep what they wear; pizza has its own pile
  }
  SF_FAIL_IF(static_cast<size_t>(m) >= matsPicObjs.size(),
             "Player: no material {} for carried goods ({} materials)", m, matsPicObjs.size());
  for (SceneObject* o : pickedobjs) {
    if (!o) continue;
    if (MeshRenderer* r = o->get<MeshRenderer>()) r->material = matsPicObjs[static_cast<size_t>(m)];
  }
}

void Player::Vibrate() {
  if (Haptics* h = engine().service<Haptics>()) h->pulse(0.25f, 0.7f);
}

// Lets the pull towards pointToGO run on for two seconds, then clears canLerp.
void Player::lerpFalse() {
  schedule("FalseLerphere", 2.0, [this] { FalseLerphere(); });
}

void Player::FalseLerphere() { canLerp = false; }

void Player::onTriggerEnter(Collider& other) {
  GroundItem* g = other.object().get<GroundItem>();
  // Without an inventory the item stays in the world; otherwise one unit is added before its
  // object is destroyed.
  if (!g || !g->item || !inventory) return;
  Item it = g->item->CreateItem();
  Log::info(std::to_string(it.Id));
  inventory->AddItem(it, 1);
  engine().destroy(&other.object());
}

void Player::onTriggerStay(Collider& other) {
  SceneObject& o = other.object();
  if (o.tag == "dropper") {
    // The shelf found first is kept until a dropper volume is left, which saves a lookup on each
    // call.
    if (!stack) stack = o.get<InventoryStack>();
    if (pickedCapcity > 0 && stack && pickedObjType == stack->type) DropObject();
  }
  if (o.tag == "container") {
    if (!obj) obj = o.get<ObjectContainer>();
    if (pickedObjType == StackTpye::none || pickedObjType == previousPickedType) {
      PickedObject();
      if (anim) anim->setBool("pick", true);
    }
  }
}

void Player::onTriggerLeave(Collider& other) {
  const std::string& tag = other.object().tag;
  if (tag == "container") {
    obj = nullptr;
  } else if (tag == "dropper") {
    stack = nullptr;
  } else {
    return;
  }
  // Stops and empties the timer, so the next volume starts with a full wait.
  startTime = false;
  time = 0;
}

void Player::onFrame() {
  if (Input* in = engine().service<Input>(); in && inventory) {
    if (in->keyDown(Key::space)) inventory->Save();
    if (in->keyDown(Key::keypadEnter)) inventory->Load();
  }
  const float dt = engine().deltaTime();
  if (startTime) time += dt;
  if (canLerp && pointToGO) {
    // Closes a share of the remaining distance: lerpSpeed 5 in a 0.1 s frame gives 0.5, so 10 m
    // becomes 5 m, then 2.5 m. The clamp keeps a long frame from overshooting, and the height is
    // left alone.
    const float t = std::clamp(lerpSpeed * dt, 0.f, 1.f);
    Vec3 p = object().position();
    const Vec3 to = pointToGO->position();
    p.x += (to.x - p.x) * t;
    p.z += (to.z - p.z) * t;
    object().setPosition(p);
  }
}

void Player::onQuit() {
  // The carried record's slots are emptied in memory only; its file stays as saved.
  if (inventory) inventory->Container.Items = std::vector<Ref<InventorySlot>>{std::make_shared<InventorySlot>()};
}

}  // namespace sf
