#pragma once

namespace sf {
class Registry;
// Cash counters, cashier areas, cash stacks and loose cash pieces.
void registerCheckoutTypes(Registry& reg);
}  // namespace sf
