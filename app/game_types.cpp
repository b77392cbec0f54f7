/*
 * Runs the registration functions of the game's parts on one registry and then registers the walk
 * verb, which takes no registry. The registry served last is remembered by address: a repeated
 * call with it returns at once, while a different one is filled in full.
 */
#include "app/game_types.h"

#include "app/walk_verb.h"
#include "carriers/register.h"
#include "checkout/register.h"
#include "platform/data/registry.h"
#include "platform/nav/register.h"
#include "platform/render/register.h"
#include "platform/services/register.h"
#include "platform/ui/register.h"
#include "presentation/register.h"
#include "state/register.h"
#include "store/register.h"
#include "store/register_customers.h"

namespace sf {

void registerGameTypes(Registry& reg) {
  // Registering twice (tests set up several games in one process) changes nothing.
  static Registry* done = nullptr;
  if (done == &reg) return;
  done = &reg;
  registerServiceTypes(reg);
  registerUiTypes(reg);
  registerNavTypes(reg);
  registerRenderTypes(reg);
  registerStateTypes(reg);
  registerStoreTypes(reg);
  registerCheckoutTypes(reg);
  registerCustomerTypes(reg);
  registerCarrierTypes(reg);
  registerPresentationTypes(reg);
  registerWalkVerb();
}

}  // namespace sf
