#pragma once

namespace sf {
class Registry;
// Customers, their want icons, pizza seats and the customer spawner.
void registerCustomerTypes(Registry& reg);
}  // namespace sf
