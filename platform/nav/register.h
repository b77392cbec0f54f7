#pragma once

namespace sf {
class Registry;
// The floor and obstacle markers of scenes on a navigation mesh.
void registerNavTypes(Registry& reg);
}  // namespace sf
