#pragma once

namespace sf {
class Registry;
// The worker's designer-set fields and operations.
void registerWorkerTypes(Registry& reg);
}  // namespace sf
