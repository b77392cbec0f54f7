#pragma once

namespace sf {
class Registry;
// Declares the designer-set fields and operations of the widget components.
void registerUiTypes(Registry& reg);
}  // namespace sf
