/*
 * Describes the checkout types to a registry, so that their members can be looked up by name. Each
 * type call opens a chain in which a string is paired with a member pointer and filed as a field,
 * a state or an op; ops are methods, the other two are data. The compiler checks the member
 * pointers but not the strings, so a renamed member needs its string looked at by hand. Only
 * member pointers are passed, so no counter or stack has to exist when this runs.
 */
#include "checkout/register.h"

#include "checkout/cash_counter.h"
#include "checkout/cash_stack.h"
#include "platform/data/loader.h"
#include "platform/data/registry.h"
#include "platform/services/animator.h"
#include "platform/services/audio.h"
#include "platform/services/particles.h"
#include "platform/ui/widgets.h"
#include "state/inventory.h"
#include "store/customer.h"
#include "store/room_manager.h"

namespace sf {

void registerCheckoutTypes(Registry& reg) {
  // The group a member is filed under is decided per type, not by its name: currentCash is a state
  // here and a field on CashCounter. Within this chain, removingTime is a field while time and
  // removing are states.
  reg.type<CashStack>()
      .field("AutoCashInsert", &CashStack::AutoCashInsert)
      .field("cashPrefab", &CashStack::cashPrefab)
      .field("stackOffset", &CashStack::stackOffset)
      .field("zVal", &CashStack::zVal)
      .field("rows", &CashStack::rows)
      .field("columns", &CashStack::columns)
      .state("currentCash", &CashStack::currentCash)
      .field("currentCapacity", &CashStack::currentCapacity)
      .state("stackPositions", &CashStack::stackPositions)
      .field("cash", &CashStack::cash)
      .state("time", &CashStack::time)
      .field("removingTime", &CashStack::removingTime)
      .state("removing", &CashStack::removing)
      .field("cashHud", &CashStack::cashHud)
      .field("item", &CashStack::item)
      .field("inventory", &CashStack::inventory)
      .field("pickUpEffect", &CashStack::pickUpEffect)
      .op("CashOnner", &CashStack::CashOnner)
      .op("AddCash", &CashStack::AddCash);
  // Cash is registered by type alone; it has no members to reach by name.
  reg.type<Cash>();
  // The strings repeat the members' spelling exactly, as in cashierAvailaible, positons and the
  // small first letter of customerCleared. A lookup has to use the same spelling, so correcting
  // one here changes the name that others must ask for.
  reg.type<CashCounter>()
      .field("roomManager", &CashCounter::roomManager)
      .state("cust", &CashCounter::cust)
      .state("customerNo", &CashCounter::customerNo)
      .field("totalCashCapacity", &CashCounter::totalCashCapacity)
      .field("currentCashCapacity", &CashCounter::currentCashCapacity)
      .field("cashInCounter", &CashCounter::cashInCounter)
      .field("cashCapacityLevels", &CashCounter::cashCapacityLevels)
      .field("currentCash", &CashCounter::currentCash)
      .field("cashStack", &CashCounter::cashStack)
      .field("cashierAvailaible", &CashCounter::cashierAvailaible)
      .state("collecting", &CashCounter::collecting)
      .state("time", &CashCounter::time)
      .field("fastestTime", &CashCounter::fastestTime)
      .field("currentCollectingTime", &CashCounter::currentCollectingTime)
      .field("timeLevels", &CashCounter::timeLevels)
      .field("currenttime", &CashCounter::currenttime)
      .field("positons", &CashCounter::positons)
      .field("cashier", &CashCounter::cashier)
      .field("anim", &CashCounter::anim)
      .state("oncePlayanim", &CashCounter::oncePlayanim)
      .field("playerCashierCollider", &CashCounter::playerCashierCollider)
      .field("sliderObject", &CashCounter::sliderObject)
      .field("slider", &CashCounter::slider)
      .field("speedUpgrade", &CashCounter::speedUpgrade)
      .field("speedUpgradeparticles", &CashCounter::speedUpgradeparticles)
      .field("CapacityUpgrade", &CashCounter::CapacityUpgrade)
      .field("CapacityUpgradeparticles", &CashCounter::CapacityUpgradeparticles)
      .field("uiParentImages", &CashCounter::uiParentImages)
      .state("cashCounterSource", &CashCounter::cashCounterSource)
      .field("cashInClip", &CashCounter::cashInClip)
      .op("SpeedSetter", &CashCounter::SpeedSetter)
      .op("CapacitySetter", &CashCounter::CapacitySetter)
      .op("UpgradeSpeedParticles", &CashCounter::UpgradeSpeedParticles)
      .op("UpgradeCapacityParticles", &CashCounter::UpgradeCapacityParticles)
      .op("CashierUnlocked", &CashCounter::CashierUnlocked)
      .op("Cashierlocked", &CashCounter::Cashierlocked)
      .op("customerCleared", &CashCounter::customerCleared);
  // This type exposes data only: it has no state and no op in the registry.
  reg.type<PlayerAsAcashier>()
      .field("cashDesk", &PlayerAsAcashier::cashDesk)
      .field("tutorialLink", &PlayerAsAcashier::tutorialLink)
      .field("tutTaskNo", &PlayerAsAcashier::tutTaskNo);
}

}  // namespace sf
