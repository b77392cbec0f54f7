#pragma once

namespace sf {
class Registry;
// The carriers' behaviours and the materials they wear.
void registerCarrierTypes(Registry& reg);
}  // namespace sf
