#pragma once
// The loading panel the menus show for a moment between two of their panels: shown with its
// bar rising from 0 to its maximum, then the next panel on and the loading panel off; and what
// the menus say when the play scene they load fails.
#include <string_view>

#include "platform/engine/object.h"

namespace sf {

class Engine;
class Slider;
struct Error;

namespace loading {

// Null-safe: a missing object is skipped.
void setActive(SceneObject* o, bool on);
// Shows `panel` and starts `bar` rising over `seconds`.
void begin(SceneObject* panel, Slider* bar, double seconds);
// Shows `next` and hides `panel`.
void end(SceneObject* panel, SceneObject* next);

// What the screen says when Play finds the play scene unloadable (damaged designer data): a
// player in the window never sees standard error.
inline constexpr std::string_view kPlayFailedToast = "The game could not start: a game file is damaged or missing";
// The error line, naming `who` and why, and the toast.
void playSceneFailed(Engine& engine, std::string_view who, const Error& why);

}  // namespace loading
}  // namespace sf
