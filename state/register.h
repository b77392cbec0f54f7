#pragma once

namespace sf {
class Registry;
// The saved record classes, their enumerations, and the game-state behaviours and assets.
void registerStateTypes(Registry& reg);
}  // namespace sf
