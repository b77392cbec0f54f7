#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/options.h"
#include "platform/engine/result.h"

namespace sf {

class Engine;

// Everything a run of the game sets up before its first scene: the game's types, the scene
// files, the platform services. Shared by the executable and the end-to-end tests.
struct GameSetup {
  std::string assetsDir;
  std::string dataDir;
  // Where the clock starts (it then advances with the engine's unscaled time); none: now.
  std::optional<LocalTime> date = std::nullopt;
  std::string ads = {};  // overrides of the simulated ads SDK's settings (--ads)
  // The instant the clock starts at, before `date` (a recorded or replayed session's).
  std::optional<int64_t> clockAt = std::nullopt;
  // Where what the game can make again (the navigation mesh) is kept between launches; empty:
  // the user's cache folder.
  std::string cacheDir = {};
};
// Fails with what stopped the set-up.
Status setUpGame(Engine& engine, const GameSetup& setup);

// The shipped designer data folder.
std::string defaultAssetsDir();
// The scene a run starts in when none is asked for.
std::string firstScene(const Engine& engine);

// What a run did, for those who start runs from code (benchmarks).
struct RunReport {
  double gameSeconds = 0;
  double wallSeconds = 0;  // of the frames, start-up left out
  int served = 0;
  std::vector<std::string> broken;  // the rules it broke, if it stopped for that
};

// `--describe TYPE`: prints the type's designer fields with their units and limits; 0, or 2 for
// a type the game does not know.
int describeDesignerType(const std::string& name);

// A run of the game in three calls: set up, one frame at a time, shut down. The desktop loops
// over the frames; a browser calls one a frame (the page cannot wait in a loop).
class GameRun {
 public:
  explicit GameRun(const RunOptions& options);
  ~GameRun();
  GameRun(const GameRun&) = delete;
  GameRun& operator=(const GameRun&) = delete;

  // Sets the run up to its first frame; an exit code when it ends before (a failure, or
  // --check-window's answer).
  std::optional<int> start();
  // One frame; false once the run is over (its time is up, the window closed, a rule broke).
  bool frame();
  // The end of the run: its screenshot, summary and state dump; the process exit code.
  int finish(RunReport* report = nullptr);

  Engine& engine();
  bool windowed() const;

 private:
  struct State;
  std::unique_ptr<State> s_;
};

// Exit codes of their own (0 a whole run, 1 a failure, 2 bad options, 3 the store broke its
// rules, 4 a replay that differed): another game holds the data folder; a file of the player's
// could not be read, so the game stopped before writing anything; saves failed and some file's
// latest save did not reach the disk.
inline constexpr int kExitFolderInUse = 5;
inline constexpr int kExitUnreadable = 6;
inline constexpr int kExitSavesFailed = 7;

// Runs the game as the options say; returns the process exit code.
int runGame(const RunOptions& options, RunReport* report = nullptr);

}  // namespace sf
