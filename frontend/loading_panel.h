#pragma once
// The loading panel the menus show for a moment between two of their panels: shown with its
// bar rising from 0 to its maximum, then the next panel on and the loading panel off.
#include "platform/engine/object.h"

namespace sf {

class Slider;

namespace loading {

// Null-safe: a missing object is skipped.
void setActive(SceneObject* o, bool on);
// Shows `panel` and starts `bar` rising over `seconds`.
void begin(SceneObject* panel, Slider* bar, double seconds);
// Shows `next` and hides `panel`.
void end(SceneObject* panel, SceneObject* next);

}  // namespace loading
}  // namespace sf
