#include "app/game_types.h"

#include "platform/data/registry.h"
#include "platform/services/register.h"
#include "platform/ui/register.h"
#include "state/register.h"

namespace sf {

void registerGameTypes(Registry& reg) {
  // Registering twice (tests set up several games in one process) changes nothing.
  static Registry* done = nullptr;
  if (done == &reg) return;
  done = &reg;
  registerServiceTypes(reg);
  registerUiTypes(reg);
  registerStateTypes(reg);
}

}  // namespace sf
