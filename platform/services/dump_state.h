#pragma once
// What the platform's services add to the state dump (animation parameters, sounds played,
// effects running, haptic pulses given), and what they add to the dump of what a player hears
// and sees (the volume and the sounds in use, the quality level, toasts, addresses, pulses).

namespace sf {

// Registers the services' writers with both dumps (once; later calls change nothing).
void addServiceStateToDumps();

}  // namespace sf
