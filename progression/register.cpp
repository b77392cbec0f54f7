/*
 * Tells the registry how the progression classes are laid out by pairing text names with enum
 * values, member pointers and methods. Set-up data such as prices, links and save paths goes in as
 * field, values the running game works out, such as reward flags and listener marks, as state, and
 * callable methods as op. Plain structs such as Workers and Tutorials are entered with record and
 * an explicit name, components such as TutorialManager with type. Nothing is kept here between
 * calls; the registry passed in receives it all.
 */
#include "progression/register.h"

#include "carriers/player.h"
#include "carriers/worker.h"
#include "checkout/cash_counter.h"
#include "platform/data/registry.h"
#include "platform/services/animator.h"
#include "platform/services/follow_camera.h"
#include "platform/services/nav_agent.h"
#include "platform/ui/widgets.h"
#include "progression/cash_man.h"
#include "progression/onner_objects.h"
#include "progression/player_upgrade_manager.h"
#include "progression/upgrade_manager.h"
#include "progression/tutorial_manager.h"
#include "progression/upgrade_rows.h"
#include "state/game_manager.h"
#include "state/inventory.h"
#include "store/room_manager.h"

namespace sf {

// The compiler checks the member pointer but not the text beside it, so a renamed member stops the
// build while a mistyped string goes through unnoticed. The strings repeat the members' spelling,
// oddities included. Structs and enums are entered ahead of the classes that hold them, as with
// Upgradeable and Workers before UpgradeManager; keep new entries in that order.
void registerProgressionTypes(Registry& reg) {
  reg.enumeration<OnnerType>("OnnerType")
      .value("room", OnnerType::room)
      .value("stack", OnnerType::stack)
      .value("counter", OnnerType::counter)
      .value("adVending", OnnerType::adVending);
  // gm is state here but a field in TutorialManager, so the two are classed differently. A
  // tutTaskId reported to the tutorial counts while it equals the current task's taskId.
  reg.type<OnnerObjects>()
      .field("typeOfObj", &OnnerObjects::typeOfObj)
      .field("room", &OnnerObjects::room)
      .field("roomNo", &OnnerObjects::roomNo)
      .field("StackNo", &OnnerObjects::StackNo)
      .field("allCashierUnlocks", &OnnerObjects::allCashierUnlocks)
      .state("gm", &OnnerObjects::gm)
      .field("roomNoToUnlock", &OnnerObjects::roomNoToUnlock)
      .field("remaintext", &OnnerObjects::remaintext)
      .field("roomShowText", &OnnerObjects::roomShowText)
      .field("cashCounterText", &OnnerObjects::cashCounterText)
      .field("price", &OnnerObjects::price)
      .field("priceSlider", &OnnerObjects::priceSlider)
      .state("collecting", &OnnerObjects::collecting)
      .state("time", &OnnerObjects::time)
      .field("playerLerpPos", &OnnerObjects::playerLerpPos)
      .field("deductionAmount", &OnnerObjects::deductionAmount)
      .field("item", &OnnerObjects::item)
      .field("cashInventory", &OnnerObjects::cashInventory)
      .field("VendingMachineOnnerNo", &OnnerObjects::VendingMachineOnnerNo)
      .field("collectingMoney", &OnnerObjects::collectingMoney)
      .field("tutTaskId", &OnnerObjects::tutTaskId)
      .field("tutorialLink", &OnnerObjects::tutorialLink)
      .op("GiveReward", &OnnerObjects::GiveReward);

  // Chooses which link of a Workers entry the station drives: customer uses worker, cashdesk uses
  // cashUpgrade. The station's code has plain two-way branches, so a third value would be
  // refreshed as a counter yet hired through UnlockCustomer.
  reg.enumeration<Upgradeable>("Upgradeable")
      .value("customer", Upgradeable::customer)
      .value("cashdesk", Upgradeable::cashdesk);
  // One row of the station's panel. unlockBtn serves an entry not hired yet; after that the speed
  // and capacity halves take over, with the same five parts on both sides: button, price, ad
  // button, max mark and slider.
  reg.type<Upgradeinfo>()
      .field("unlockPanel", &Upgradeinfo::unlockPanel)
      .field("unlockBtn", &Upgradeinfo::unlockBtn)
      .field("speedBtn", &Upgradeinfo::speedBtn)
      .field("speedPrice", &Upgradeinfo::speedPrice)
      .field("speedAdBtn", &Upgradeinfo::speedAdBtn)
      .field("speedMaxbtn", &Upgradeinfo::speedMaxbtn)
      .field("innerSpeedSlider", &Upgradeinfo::innerSpeedSlider)
      .field("capcityBtn", &Upgradeinfo::capcityBtn)
      .field("capcityPrice", &Upgradeinfo::capcityPrice)
      .field("capacityAdBtn", &Upgradeinfo::capacityAdBtn)
      .field("capacityMaxbtn", &Upgradeinfo::capacityMaxbtn)
      .field("innerCapacitySlider", &Upgradeinfo::innerCapacitySlider);
  // worker and cashUpgrade are alternatives picked by toUpgrade. info is a shared record that the
  // station's saving list also points at, and it must stay shared for Save to see new levels.
  // listenerAddedToBtn is state because starting out true would leave the row's buttons without
  // handlers.
  reg.record<Workers>("Workers")
      .field("toUpgrade", &Workers::toUpgrade)
      .field("worker", &Workers::worker)
      .field("cashUpgrade", &Workers::cashUpgrade)
      .field("info", &Workers::info)
      .field("uiInfo", &Workers::uiInfo)
      .state("listenerAddedToBtn", &Workers::listenerAddedToBtn)
      .field("unlockPrice", &Workers::unlockPrice);
  // vcam is state since takeCamera finds it through the GameManager, whereas the tutorial's vcam
  // is a link set up beforehand. The describe method in upgrade_manager.cpp lists the same names,
  // so a member added or dropped here has to change there too. Bookkeeping such as shots_ and
  // unlockListenerAdded_ is in neither list.
  reg.type<UpgradeManager>()
      .field("uiParent", &UpgradeManager::uiParent)
      .field("upgrdationpanel", &UpgradeManager::upgrdationpanel)
      .field("workers", &UpgradeManager::workers)
      .field("savePath", &UpgradeManager::savePath)
      .state("saving", &UpgradeManager::saving)
      .state("playerUpgradeBtn", &UpgradeManager::playerUpgradeBtn)
      .state("CustomersUpgradeBtn", &UpgradeManager::CustomersUpgradeBtn)
      .state("speedReward", &UpgradeManager::speedReward)
      .state("capacityReward", &UpgradeManager::capacityReward)
      .state("workerNoForReward", &UpgradeManager::workerNoForReward)
      .field("tutorialLink", &UpgradeManager::tutorialLink)
      .field("tutTaskNo1", &UpgradeManager::tutTaskNo1)
      .state("vcam", &UpgradeManager::vcam)
      .op("WorkerUnlocked", &UpgradeManager::WorkerUnlocked)
      .op("OnPlayerEnter", &UpgradeManager::OnPlayerEnter)
      .op("UnLocked", &UpgradeManager::UnLocked)
      .op("UpgradeSpeed", &UpgradeManager::UpgradeSpeed)
      .op("UpgradeCapacity", &UpgradeManager::UpgradeCapacity)
      .op("RewardShowSpeed", &UpgradeManager::RewardShowSpeed)
      .op("RewardShowCapacity", &UpgradeManager::RewardShowCapacity)
      .op("GiveReward", &UpgradeManager::GiveReward)
      .op("UnlockCustomer", &UpgradeManager::UnlockCustomer)
      .op("UnlockCashier", &UpgradeManager::UnlockCashier)
      .op("PlayerBtn", &UpgradeManager::PlayerBtn)
      .op("CustomerBtn", &UpgradeManager::CustomerBtn)
      .op("Save", &UpgradeManager::Save)
      .op("Load", &UpgradeManager::Load)
      .op("Clear", &UpgradeManager::Clear);

  // Like Workers but without toUpgrade, cashUpgrade and unlockPrice: there is no choice of target
  // and no hire price.
  reg.record<Players>("Players")
      .field("player", &Players::player)
      .field("info", &Players::info)
      .field("uiInfo", &Players::uiInfo)
      .state("listenerAddedToBtn", &Players::listenerAddedToBtn);
  // The reward flags are separate from the ones of the same name in UpgradeManager. A staff
  // station clears speedReward and capacityReward here too when the player walks away, so both
  // must stay reachable from outside.
  reg.type<PlayerUpgradeManager>()
      .field("uiParent", &PlayerUpgradeManager::uiParent)
      .field("player", &PlayerUpgradeManager::player)
      .field("savePath", &PlayerUpgradeManager::savePath)
      .state("saving", &PlayerUpgradeManager::saving)
      .field("malePlayer", &PlayerUpgradeManager::malePlayer)
      .field("femalePlayer", &PlayerUpgradeManager::femalePlayer)
      .field("maleAvatar", &PlayerUpgradeManager::maleAvatar)
      .field("femaleAvatar", &PlayerUpgradeManager::femaleAvatar)
      .field("animator", &PlayerUpgradeManager::animator)
      .state("speedReward", &PlayerUpgradeManager::speedReward)
      .state("capacityReward", &PlayerUpgradeManager::capacityReward)
      .state("workerNoForReward", &PlayerUpgradeManager::workerNoForReward)
      .op("playerUnlocked", &PlayerUpgradeManager::playerUnlocked)
      .op("UnLocked", &PlayerUpgradeManager::UnLocked)
      .op("UpgradeSpeed", &PlayerUpgradeManager::UpgradeSpeed)
      .op("UpgradeCapacity", &PlayerUpgradeManager::UpgradeCapacity)
      .op("RewardShowSpeed", &PlayerUpgradeManager::RewardShowSpeed)
      .op("RewardShowCapacity", &PlayerUpgradeManager::RewardShowCapacity)
      .op("GiveReward", &PlayerUpgradeManager::GiveReward)
      .op("MalePlayer", &PlayerUpgradeManager::MalePlayer)
      .op("FemalePlayer", &PlayerUpgradeManager::FemalePlayer)
      .op("Save", &PlayerUpgradeManager::Save)
      .op("Load", &PlayerUpgradeManager::Load)
      .op("Clear", &PlayerUpgradeManager::Clear);

  reg.record<cashRange>("cashRange")
      .field("minCashGive", &cashRange::minCashGive)
      .field("maxCashGive", &cashRange::maxCashGive);
  reg.record<Positions>("Positions").field("positions", &Positions::positions);
  // maxCashGive is entered twice, as state of this class and as a field of cashRange; they are
  // separate values.
  reg.type<CashMan>()
      .state("set", &CashMan::set)
      .state("gm", &CashMan::gm)
      .field("roomUnlockCashRange", &CashMan::roomUnlockCashRange)
      .state("canPlayerEnter", &CashMan::canPlayerEnter)
      .state("maxCashGive", &CashMan::maxCashGive)
      .field("cashText", &CashMan::cashText)
      .field("pos", &CashMan::pos)
      .field("outPos", &CashMan::outPos)
      .field("waitingTime", &CashMan::waitingTime)
      .state("mytime", &CashMan::mytime)
      .field("timeRemaning", &CashMan::timeRemaning)
      .state("startTime", &CashMan::startTime)
      .state("goingOut", &CashMan::goingOut)
      .field("videoPanel", &CashMan::videoPanel)
      .field("cahshImgRewardText", &CashMan::cahshImgRewardText)
      .field("imageOfcash", &CashMan::imageOfcash)
      .field("cashGivePartices", &CashMan::cashGivePartices)
      .field("indicator", &CashMan::indicator)
      .op("YesVideoBtn", &CashMan::YesVideoBtn)
      .op("Nobtn", &CashMan::Nobtn)
      .op("GiveReward", &CashMan::GiveReward)
      .op("Cashsetter", &CashMan::Cashsetter)
      .op("Positionsetter", &CashMan::Positionsetter);

  // priceOfTutorial is a threshold, not a charge: the task waits until the wallet holds that much
  // and spends nothing. taskId is matched by value, not by place in the list, so the third task
  // may have id 7. nexttaskOnnerTime belongs to the task being completed and delays the one after
  // it.
  reg.record<Tutorials>("Tutorials")
      .field("toOnObjs", &Tutorials::toOnObjs)
      .field("toOfObjs", &Tutorials::toOfObjs)
      .field("priceOfTutorial", &Tutorials::priceOfTutorial)
      .field("taskId", &Tutorials::taskId)
      .field("nexttaskOnnerTime", &Tutorials::nexttaskOnnerTime)
      .field("cameraeffect", &Tutorials::cameraeffect)
      .field("targetofcam", &Tutorials::targetofcam);
  // savings is the part written to disk; currentTutroialno and tutCompleted are the live values,
  // taken from it by Resume and Completed. The timed routines are started from within the class
  // and are not ops.
  reg.type<TutorialManager>()
      .field("tutorials", &TutorialManager::tutorials)
      .state("currentTutroialno", &TutorialManager::currentTutroialno)
      .state("tutCompleted", &TutorialManager::tutCompleted)
      .field("gm", &TutorialManager::gm)
      .field("vcam", &TutorialManager::vcam)
      .field("PizaTutCompleteCam", &TutorialManager::PizaTutCompleteCam)
      .field("upgrdationpanel", &TutorialManager::upgrdationpanel)
      .field("savePath", &TutorialManager::savePath)
      .field("savings", &TutorialManager::savings)
      .op("TutTaskComp", &TutorialManager::TutTaskComp)
      .op("TutorialOnner", &TutorialManager::TutorialOnner)
      .op("TutorialComp", &TutorialManager::TutorialComp)
      .op("Save", &TutorialManager::Save)
      .op("Load", &TutorialManager::Load)
      .op("Clear", &TutorialManager::Clear);
}

}  // namespace sf
