#pragma once

namespace sf {
class Registry;
// Declares the designer-set fields and operations of this folder's components.
void registerServiceTypes(Registry& reg);
}  // namespace sf
