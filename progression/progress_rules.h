#pragma once
// The rules of spending and being taught, checked with the store's (checkout/invariants.h):
// a pad holds between nothing and its price; every level, of a station's entries, the player's
// entries, the workers and the player character, is within 0..4 and its tables; a worker
// carries between nothing and its capacity, and only goods of its own kind; the tutorial's
// task index is within 0..its number of tasks. They join every invariant check of a program
// that links this library.
#include <string>
#include <vector>

namespace sf {

class Engine;

void checkProgressRules(const Engine& engine, std::vector<std::string>& out);

}  // namespace sf
