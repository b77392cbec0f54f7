#pragma once
// The input-script command "walk <objectId>": steers the player character to an object
// through its motor, as a player holding the stick would, along the navigation mesh when the
// scene has one.
#include "app/script.h"

namespace sf {

// Gives up (with an error line) when the object is not reached within this much game time.
inline constexpr double kWalkTimeout = 60.0;

InputScript::Verb walkVerb();

// Adds the command to every input script.
inline void registerWalkVerb() { InputScript::addVerb(walkVerb()); }

}  // namespace sf
