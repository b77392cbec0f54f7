#pragma once

namespace sf {
class Registry;
// The ads manager, its format wrappers and the rectangle's panel behaviour.
void registerAdsManagerTypes(Registry& reg);
}  // namespace sf
