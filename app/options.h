#pragma once
#include <optional>
#include <string>

#include "platform/services/clock.h"

namespace sf {

struct RunOptions {
  bool headless = false;
  bool autopilot = false;
  bool checkWindow = false;
  int fps = 60;
  std::string dataDir;   // "" = the default data folder
  std::string assetsDir;  // "" = the shipped designer data
  std::string cacheDir;   // "" = the user's cache folder; no option sets it (benchmarks do)
  std::optional<unsigned long long> seed;
  std::string scene;     // "" = the game's first scene
  std::optional<double> seconds;  // game time to run; none = until the game quits
  float speed = 1.f;
  std::string dumpState;
  std::string script;
  // The local wall time the run's clock starts at; none: the machine's time (a window run then
  // follows the machine's clock, a headless one advances from there with its frames).
  std::optional<LocalTime> date;
  // The window's size in points; a window run only.
  int windowWidth = 960;
  int windowHeight = 540;
  // A window run writes its last frame here as a PNG when it ends.
  std::string screenshot;
  std::string ads;  // overrides of the simulated ads SDK's settings, "key=value,..."
  std::string record;  // write the session to this file
  std::string replay;  // play the session of this file back
  std::string metrics;  // write one CSV row per game minute of the run's figures here
  std::string describe;  // list this type's fields, units and limits, and exit
};

// "540x960" -> 540, 960; false for anything else (each side 64 to 8192).
bool parseWindowSize(const std::string& text, int& width, int& height);

// Parses the command line. Returns the exit code to stop with (0 after --help) or nothing to run.
std::optional<int> parseOptions(int argc, char** argv, RunOptions& out);

}  // namespace sf
