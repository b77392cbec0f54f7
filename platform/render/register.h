#pragma once

namespace sf {
class Registry;
// Materials and the mesh renderers that wear them.
void registerRenderTypes(Registry& reg);
}  // namespace sf
