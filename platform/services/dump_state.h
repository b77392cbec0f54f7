#pragma once
// What the platform's services add to the state dump: animation parameters, sounds played,
// effects running, haptic pulses given.

namespace sf {

// Registers the services' writers with the state dump (once; later calls change nothing).
void addServiceStateToDumps();

}  // namespace sf
