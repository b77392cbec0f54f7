#pragma once

namespace sf {
class Registry;
// Registers every behaviour, asset and record type of the game with the designer-data registry.
void registerGameTypes(Registry& reg);
}  // namespace sf
