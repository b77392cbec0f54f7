/*
 * Lists the worker's members by name in the registry, so that its settings, running values and
 * callable operations can be told apart. The grouping repeats the one in Worker::describe, and a
 * change to one list has to be made in the other as well.
 */
#include "carriers/register_worker.h"

#include "carriers/worker.h"
#include "platform/data/registry.h"
#include "platform/services/animator.h"
#include "platform/services/nav_agent.h"
#include "store/inventory_stack.h"
#include "store/object_container.h"
#include "store/room_manager.h"

namespace sf {

void registerWorkerTypes(Registry& reg) {
  // State holds what the worker finds or counts while playing, such as its shelves, its
  // destination and its pile. The current capacity is a field, yet a value given for it lasts only
  // until CapacitySetter runs, which happens at first activation. The operations take no
  // arguments; the steps that need one, such as sendTo and showCarried, are left out, and so are
  // PickedObject and DropObject.
  reg.type<Worker>()
      .field("workerType", &Worker::workerType)
      .field("roomManager", &Worker::roomManager)
      .state("stackForMe", &Worker::stackForMe)
      .state("containerDestination", &Worker::containerDestination)
      .field("stackDestination", &Worker::stackDestination)
      .state("anim", &Worker::anim)
      .state("workerAI", &Worker::workerAI)
      .state("pickedObjType", &Worker::pickedObjType)
      .state("previousPickedType", &Worker::previousPickedType)
      .field("maxCapactity", &Worker::maxCapactity)
      .field("CapacityLevels", &Worker::CapacityLevels)
      .field("currentCapacityLevel", &Worker::currentCapacityLevel)
      .field("currentCapacity", &Worker::currentCapacity)
      .state("pickedCapcity", &Worker::pickedCapcity)
      .state("time", &Worker::time)
      .field("pickTime", &Worker::pickTime)
      .state("startTime", &Worker::startTime)
      .field("dropTime", &Worker::dropTime)
      .state("obj", &Worker::obj)
      .state("stack", &Worker::stack)
      .field("pickedobjs", &Worker::pickedobjs)
      .field("speedLevels", &Worker::speedLevels)
      .field("currentSpeed", &Worker::currentSpeed)
      .field("speedUpgrade", &Worker::speedUpgrade)
      .field("speedUpgradeparticles", &Worker::speedUpgradeparticles)
      .field("CapacityUpgrade", &Worker::CapacityUpgrade)
      .field("CapacityUpgradeparticles", &Worker::CapacityUpgradeparticles)
      .field("uiParentImages", &Worker::uiParentImages)
      .op("CapacitySetter", &Worker::CapacitySetter)
      .op("SpeedSetter", &Worker::SpeedSetter)
      .op("UpgradeSpeedParticles", &Worker::UpgradeSpeedParticles)
      .op("UpgradeCapacityParticles", &Worker::UpgradeCapacityParticles)
      .op("StackForMeadder", &Worker::StackForMeadder)
      .op("PickingChecking", &Worker::PickingChecking)
      .op("Checking", &Worker::Checking);
}

}  // namespace sf
