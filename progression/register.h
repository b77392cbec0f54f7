#pragma once

namespace sf {
class Registry;
// Unlock pads, staff upgrade stations, the player upgrades, the courier and the tutorial.
void registerProgressionTypes(Registry& reg);
}  // namespace sf
