/*
 * Names the members of customers, their wish icons, the pizza chair and the spawner for the
 * registry, split into field, state and op as in store/register.cpp. For Customer and
 * CustomerSpawner the describe methods in their own sources list the same members, so a change to
 * one belongs in the other too. No shop behaviour lives here; names are only tied to member
 * pointers.
 */
#include "store/register_customers.h"

#include "platform/data/registry.h"
#include "platform/services/animator.h"
#include "platform/services/nav_agent.h"
#include "platform/ui/widgets.h"
#include "store/chair_piza.h"
#include "store/customer.h"
#include "store/customer_queue.h"
#include "store/customer_spawner.h"
#include "store/inventory_stack.h"
#include "store/room_manager.h"
#include "store/want_images.h"

namespace sf {

void registerCustomerTypes(Registry& reg) {
  reg.type<WantImages>()
      .field("laptopImg", &WantImages::laptopImg)
      .field("toyImg", &WantImages::toyImg)
      .field("mobileImg", &WantImages::mobileImg)
      .field("pizaImg", &WantImages::pizaImg)
      .field("basketballImg", &WantImages::basketballImg)
      .field("rugyballImg", &WantImages::rugyballImg)
      .field("maleImg", &WantImages::maleImg)
      .field("femaleImg", &WantImages::femaleImg);
  // Fields hold setup that outlasts a visit, such as currentCapacity and the waiting limits; state
  // holds its progress, for example pickedCapcity, which onDeactivated sets back to 0.
  // PickedObject can run as an op without the trigger's checks, which is why it tests the shelf
  // itself.
  reg.type<Customer>()
      .state("set", &Customer::set)
      .field("roomManager", &Customer::roomManager)
      .field("customerWants", &Customer::customerWants)
      .state("cashCounter", &Customer::cashCounter)
      .state("stack", &Customer::stack)
      .state("posConsumed", &Customer::posConsumed)
      .state("roomConsumed", &Customer::roomConsumed)
      .state("stackConsumed", &Customer::stackConsumed)
      .field("currentCapacity", &Customer::currentCapacity)
      .state("pickedCapcity", &Customer::pickedCapcity)
      .state("doneShopping", &Customer::doneShopping)
      .state("doneBilling", &Customer::doneBilling)
      .state("time", &Customer::time)
      .field("pickTime", &Customer::pickTime)
      .state("startTime", &Customer::startTime)
      .state("waitingTIme", &Customer::waitingTIme)
      .state("checkForOtherStackTime", &Customer::checkForOtherStackTime)
      .state("waitingStart", &Customer::waitingStart)
      .field("StartPickTime", &Customer::StartPickTime)
      .field("maxWaitingTime", &Customer::maxWaitingTime)
      .state("leavePos", &Customer::leavePos)
      .field("shopingBag", &Customer::shopingBag)
      .state("initialPos", &Customer::initialPos)
      .field("happyEmojis", &Customer::happyEmojis)
      .field("sadEmojis", &Customer::sadEmojis)
      .field("imgIconParent", &Customer::imgIconParent)
      .field("imagesIcon", &Customer::imagesIcon)
      .field("capacityText", &Customer::capacityText)
      .op("Notify", &Customer::Notify)
      .op("GoinGout", &Customer::GoinGout)
      .op("PickedObject", &Customer::PickedObject);
  // Only sitPoint is a field to set up; the other three handles are registered as state.
  reg.type<ChairPiza>()
      .state("customer", &ChairPiza::customer)
      .state("CustomerAnim", &ChairPiza::CustomerAnim)
      .field("sitPoint", &ChairPiza::sitPoint)
      .state("customerChild", &ChairPiza::customerChild);
  // wait has no entry, so the interval stays at its default of 3 s unless code changes it.
  reg.type<CustomerSpawner>()
      .field("roomManager", &CustomerSpawner::roomManager)
      .field("customers", &CustomerSpawner::customers)
      .op("spwan", &CustomerSpawner::spwan);
}

}  // namespace sf
