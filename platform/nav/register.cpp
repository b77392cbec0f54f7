/*
 * Makes NavFloor, with its two box fields, and the fieldless NavIgnore known to the registry.
 */
#include "platform/nav/register.h"

#include "platform/data/registry.h"
#include "platform/nav/nav_world.h"

namespace sf {

void registerNavTypes(Registry& reg) {
  reg.type<NavFloor>().field("center", &NavFloor::center).field("size", &NavFloor::size);
  reg.type<NavIgnore>();
}

}  // namespace sf
