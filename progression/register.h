#pragma once

namespace sf {
class Registry;
// Unlock pads, staff upgrade stations and the player upgrades.
void registerProgressionTypes(Registry& reg);
}  // namespace sf
