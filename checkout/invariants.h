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
// counter's count equals its queue; no pooled customer is in two places at once; the wallet
// never holds less than nothing; a counter's levels are within its tables. The rules that
// joined (addInvariantRules) follow.
std::vector<std::string> checkInvariants(const Engine& engine);

// The rules of a folder above the counters (the pads, levels, workers and tutorial of
// progression/), which adds a line per broken rule to `out`.
using InvariantRules = void (*)(const Engine& engine, std::vector<std::string>& out);
// Joins them to every check, once; a folder's rules join when its library is linked in.
void addInvariantRules(InvariantRules rules);

// Checks after every frame. On a break each problem is logged as an error and `onBreak` is
// called with them; without one the run is aborted. Returns the observer id (removeFrameObserver).
int watchInvariants(Engine& engine, std::function<void(const std::vector<std::string>&)> onBreak = {});

}  // namespace sf
