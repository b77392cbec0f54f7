#pragma once

namespace sf {
class Registry;
// Rooms and their sections, shelves and supply containers.
void registerStoreTypes(Registry& reg);
}  // namespace sf
