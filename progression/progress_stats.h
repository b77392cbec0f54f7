#pragma once
// What the player has opened in this run, for the balance report's figures.
#include <string>
#include <vector>

#include "state/stats.h"

namespace sf {

struct ProgressStats {
  std::vector<std::string> padsOpened;  // the names of the pads completed, in order
};

inline ProgressStats& progressStats(Engine& e) { return runCounts<ProgressStats>(e); }

}  // namespace sf
