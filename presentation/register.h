#pragma once

namespace sf {
class Registry;
// Camera-facing labels, see-through walls, panel closers, the inventory grid panel and the
// carried goods it shows.
void registerPresentationTypes(Registry& reg);
}  // namespace sf
