#pragma once
// Consistency checks of the store's core loop, for tests and long headless runs. They live with
// the counters, the top of the loop, which see the rooms, shelves and customers below them.
#include <functional>
#include <string>
#include <vector>

namespace sf {

class Engine;

// Every broken rule, one line each naming what broke; empty when all hold:
// a room's customer count equals its list; a standing place is taken exactly while a placed
// customer holds it; each shelf's and cash stack's count equals its record's first slot; a
// counter's count equals its queue; no pooled customer is in two places at once.
std::vector<std::string> checkInvariants(const Engine& engine);

// Checks after every frame. On a break each problem is logged as an error and `onBreak` is
// called with them; without one the run is aborted. Returns the observer id (removeFrameObserver).
int watchInvariants(Engine& engine, std::function<void(const std::vector<std::string>&)> onBreak = {});

}  // namespace sf
