#pragma once
// What the player has opened in this run, for the balance report's figures.
#include <string>
#include <vector>

#include "state/stats.h"

namespace sf {

struct ProgressStats {
  // The pads completed, in order, by what the player sees them open (a pad without a display
  // name by its place in the scene, its key).
  std::vector<std::string> padsOpened;
};

inline ProgressStats& progressStats(Engine& e) { return runCounts<ProgressStats>(e); }

}  // namespace sf
