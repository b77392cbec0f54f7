#pragma once
// What --record and --replay add to a run of the game; the runner calls it at each step of the
// run. A recorded run's clock is a simulated one, started at the machine's time (or --date), so
// that its replay reads the same times at the same frames.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/options.h"
#include "app/recording.h"
#include "app/replay.h"
#include "platform/engine/math.h"

namespace CLI {
class App;
}

namespace sf {

class Engine;
struct WindowOptions;

// Adds --record and --replay to the command line. The check it returns, run after parsing,
// fails naming the option that cannot go with them.
std::function<Status()> addSessionOptions(CLI::App& app, RunOptions& o);

class SessionTape {
 public:
  SessionTape() = default;
  ~SessionTape();  // removes a replay's scratch data folder
  SessionTape(const SessionTape&) = delete;
  SessionTape& operator=(const SessionTape&) = delete;

  // Before anything of the run: a replay reads its file and makes `o` the recorded run (seed,
  // clock, speed, ads, scene, designer data, a data folder that starts as the recorded one); a
  // recording notes how the data folder starts. Returns the exit code to stop with, or none.
  std::optional<int> prepare(RunOptions& o);
  bool replaying() const { return loaded_; }
  // Where the run's clock starts, when the tape decides it.
  std::optional<int64_t> clockAt() const { return clockAt_; }

  // Once the game is set up, with the scene the run starts in and the size of the window it
  // shows in (points; none headless). Returns the exit code to stop with, or none.
  std::optional<int> start(Engine& engine, const std::string& scene, std::optional<Vec2> window);
  // A replay's window shows the run without feeding it.
  void adjust(WindowOptions& w) const;
  void beforeScene();
  void sceneLoaded();
  // The frame about to run: a replay gives its recorded duration (false: the recording ends).
  bool beginFrame(float& dt);
  void endFrame();
  // After the run's end, before its state is dumped. Returns the exit code the run ends with
  // for the tape's part: 4 when the replay's state differed from the recording's, 1 when the
  // recording could not be written, else 0.
  int finish();

 private:
  std::string recordPath_;
  replay::Header header_;
  std::shared_ptr<replay::SessionRecorder> recorder_;
  replay::Recording recording_;
  bool loaded_ = false;
  std::unique_ptr<replay::SessionReplay> replay_;
  std::optional<int64_t> clockAt_;
  std::string scratch_;
  bool windowed_ = false;
  Engine* engine_ = nullptr;
  std::chrono::steady_clock::time_point due_{};
};

}  // namespace sf
