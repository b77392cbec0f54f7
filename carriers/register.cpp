/*
 * Lists the player's members by name in the registry, split into fields, state and operations. The
 * split is the same as in Player::describe, so a member added, renamed or moved between groups has
 * to be changed in both places.
 */
#include "carriers/register.h"

#include "carriers/player.h"
#include "platform/data/registry.h"
#include "platform/render/mesh.h"
#include "platform/services/animator.h"
#include "platform/services/character_motor.h"
#include "platform/services/particles.h"
#include "state/inventory.h"
#include "store/inventory_stack.h"
#include "store/object_container.h"

namespace sf {

void registerCarrierTypes(Registry& reg) {
  // The compiler checks the member pointers but not the strings beside them, so a renamed member
  // keeps its old registered name until the string is edited too. The capacity in use counts as a
  // field although CapacitySetter overwrites it from the level list. Picking, dropping and
  // throwing away are not listed as operations.
  reg.type<Player>()
      .field("inventory", &Player::inventory)
      .state("pickedObjType", &Player::pickedObjType)
      .state("previousPickedType", &Player::previousPickedType)
      .field("maxCapactity", &Player::maxCapactity)
      .field("currentCapacity", &Player::currentCapacity)
      .state("pickedCapcity", &Player::pickedCapcity)
      .field("capacityLevels", &Player::capacityLevels)
      .field("currentCapacityNo", &Player::currentCapacityNo)
      .state("time", &Player::time)
      .field("pickTime", &Player::pickTime)
      .state("startTime", &Player::startTime)
      .field("dropTime", &Player::dropTime)
      .state("character", &Player::character)
      .field("speedLevels", &Player::speedLevels)
      .field("currentSpeed", &Player::currentSpeed)
      .state("anim", &Player::anim)
      .state("obj", &Player::obj)
      .state("stack", &Player::stack)
      .field("pickedobjs", &Player::pickedobjs)
      .field("pickedPizas", &Player::pickedPizas)
      .field("matsPicObjs", &Player::matsPicObjs)
      .field("pointToGO", &Player::pointToGO)
      .field("canLerp", &Player::canLerp)
      .field("lerpSpeed", &Player::lerpSpeed)
      .field("playerCash", &Player::playerCash)
      .op("SpeedSetter", &Player::SpeedSetter)
      .op("CapacitySetter", &Player::CapacitySetter)
      .op("Vibrate", &Player::Vibrate)
      .op("lerpFalse", &Player::lerpFalse)
      .op("FalseLerphere", &Player::FalseLerphere);
}

}  // namespace sf
