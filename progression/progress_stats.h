#pragma once
// What the player has opened in this run, for the balance report's figures.
#include <string>
#include <vector>

#include "state/stats.h"

namespace sf {

struct ProgressStats {
  std::vector<std::string> padsOpened;  // the pads completed, in order, by their place in the scene (key)
};

inline ProgressStats& progressStats(Engine& e) { return runCounts<ProgressStats>(e); }

}  // namespace sf
