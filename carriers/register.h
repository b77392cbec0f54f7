#pragma once

namespace sf {
class Registry;
// The carriers' behaviours.
void registerCarrierTypes(Registry& reg);
}  // namespace sf
