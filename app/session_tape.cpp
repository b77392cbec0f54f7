/*
 * Adds recording and playback to a run. addSessionOptions puts the two options on the command
 * line; prepare then either fills header_ from the options and folders, or loads a recording and
 * overwrites the options with its values. start builds the recorder from that header, or the
 * replay from the loaded recording, so prepare has to run first. Only one of recorder_ and replay_
 * gets built, and the frame hooks pass their calls to whichever exists. prepare and start return
 * an exit code only when the run has to stop, while finish gives the code for the tape's part of a
 * completed run.
 */
#include "app/session_tape.h"

#include <fmt/format.h>
#include <stdlib.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <set>
#include <thread>

#include "app/runner.h"
#include "platform/engine/engine.h"
#include "platform/services/clock.h"
#include "platform/services/data_folder.h"

#ifdef SHOPFLOOR_WINDOW
#include "platform/render/window.h"
#endif

namespace sf {

namespace fs = std::filesystem;

namespace {

constexpr const char* kLogFile = "shopfloor.log";  // the run's log in the data folder: not part of its state

void say(const std::string& text) { std::fprintf(stderr, "shopfloor: %s\n", text.c_str()); }

// weakly_canonical accepts a path whose last parts do not exist yet, which a recording about to be
// written needs. On an error the text comes back as it was given.
std::string absolute(const std::string& dir) {
  std::error_code ec;
  const fs::path p = fs::weakly_canonical(fs::absolute(dir, ec), ec);
  return ec ? dir : p.string();
}

// Frame 0 stands for the check made at scene load, so it gets words of its own instead of a frame
// number and time.
std::string describe(const replay::SessionReplay::Divergence& d) {
  const std::string when = d.frame == 0 ? "as the scene loaded (frame 0)"
                                        : fmt::format("after frame {} ({:.2f} game seconds)", d.frame, d.gameTime);
  const std::string matched = d.matchedAt ? fmt::format("; it matched after frame {}", *d.matchedAt) : "";
  return fmt::format("replay: the state differs from the recording {}{}: {}", when, matched, d.what);
}

}  // namespace

// The returned check keeps a reference to `app` and the option pointer, so it must run while `app`
// is alive, and after parsing, since the counts are zero before. The names it looks up must be
// registered by then: get_option throws on an unknown one.
std::function<Status()> addSessionOptions(CLI::App& app, RunOptions& o) {
  auto* record =
      app.add_option("--record", o.record,
                     "Record the session to FILE for --replay: every key, pointer, touch and ad tap with its "
                     "frame, each frame's real duration, the seed, the clock, the settings that change the "
                     "run, the data folder as it starts and the game's version");
  auto* play = app.add_option("--replay", o.replay,
                              "Play a recorded session back, headless or in the window (which then takes no input): "
                              "its input at its frames, with its frame durations, seed, clock and settings; says where "
                              "the state first differs from the recording's (exit code 4). Only --headless, "
                              "--data-dir, --assets and --dump-state go with it");
  play->excludes(record);
  return [&app, play]() -> Status {
    if (!play->count()) return {};
    // The recording decides these.
    for (const char* name : {"--seed", "--date", "--speed", "--ads", "--scene", "--script", "--autopilot", "--seconds",
                             "--minutes", "--fps"})
      if (app.get_option(name)->count())
        return Error(fmt::format("{} cannot go with --replay: the recording decides it", name));
    return {};
  };
}

// The error_code overload keeps a failed removal from throwing out of the destructor. scratch_ is
// set only for a folder that prepare made itself, so one given with --data-dir stays.
SessionTape::~SessionTape() {
  std::error_code ec;
  if (!scratch_.empty()) fs::remove_all(scratch_, ec);
}

std::optional<int> SessionTape::prepare(RunOptions& o) {
  if (!o.record.empty()) {
    recordPath_ = o.record;
    const std::string dataDir = o.dataDir.empty() ? DataFolder::defaultPath() : o.dataDir;
    // A recording kept in the data folder is not part of the session's start.
    std::set<std::string> skip{kLogFile};
    std::error_code ec;
    // Both paths are made absolute first so that they compare. With the data folder /d, a
    // recording /d/runs/a gives "runs/a" and is skipped; /tmp/a gives "../tmp/a", which starts
    // with ".." and so lies outside.
    const fs::path inFolder = fs::relative(absolute(o.record), absolute(dataDir), ec);
    if (!ec && !inFolder.empty() && *inFolder.begin() != "..") skip.insert(inFolder.generic_string());
    Result<FolderState> data = readFolder(dataDir, true, skip);
    if (!data) {
      say("--record: the data folder cannot be read: " + data.error().message());
      return 1;
    }
    header_.dataFolder = std::move(data).value();
    if (!header_.dataFolder.bytesKept())
      say("--record: the data folder holds more than 16 MB: the recording keeps only its files' hashes, and its "
          "replay needs --data-dir with a folder as this one is now");
    const std::string assets = absolute(o.assetsDir.empty() ? defaultAssetsDir() : o.assetsDir);
    Result<FolderState> designer = readFolder(assets, false);
    if (!designer) {
      say("--record: the designer data cannot be read: " + designer.error().message());
      return 1;
    }
    header_.assets = std::move(designer).value();
    header_.assetsPath = assets;
    header_.game = gameVersion();
    header_.speed = o.speed;
    header_.ads = o.ads;
    header_.autopilot = o.autopilot;
    header_.script = o.script;
    // start() dereferences clockAt_ without a check when recording, so it must be set on this
    // path. A given date wins over the machine's clock.
    clockAt_ = o.date ? toInstant(*o.date) : SystemClock().now();
    return std::nullopt;
  }
  // With neither option clockAt_ stays empty, which leaves the choice of clock to the caller.
  if (o.replay.empty()) return std::nullopt;

  Result<replay::Recording> read = replay::readRecording(o.replay);
  if (!read) {
    say(read.error().message());
    return 2;
  }
  recording_ = std::move(read).value();
  loaded_ = true;
  const replay::Header& h = recording_.header;
  o.seed = h.seed;
  o.speed = h.speed;
  o.ads = h.ads;
  o.scene = h.scene;
  o.autopilot = false;  // its doings are in the recording
  o.script.clear();
  o.date.reset();
  clockAt_ = h.instant;
  std::error_code ec;
  // A folder given on the command line wins, then the recorded path if it is a directory on this
  // machine, then the default.
  if (o.assetsDir.empty()) o.assetsDir = fs::is_directory(h.assetsPath, ec) ? h.assetsPath : defaultAssetsDir();

  // The data folder: a scratch one, or the one asked for, made as the recorded one started
  // when it is empty, else played as it is.
  if (o.dataDir.empty()) {
    // mkdtemp overwrites the six X's in place, so it needs a writable buffer, and afterwards
    // `tmpl` holds the real name.
    std::string tmpl = (fs::temp_directory_path() / "shopfloor-replay-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) {
      say("replay: no scratch data folder can be made in " + fs::temp_directory_path().string());
      return 1;
    }
    o.dataDir = scratch_ = tmpl;
  }
  // The log is left out, so a folder that holds nothing else still counts as empty and gets the
  // recorded files.
  Result<FolderState> data = readFolder(o.dataDir, false, {kLogFile});
  if (!data) {
    say("replay: the data folder cannot be read: " + data.error().message());
    return 1;
  }
  const FolderState& found = *data;
  const bool asItIs = !found.files.empty();
  if (!asItIs) {
    if (!h.dataFolder.bytesKept()) {
      say(
          fmt::format("{}: the recording keeps only the hashes of its data folder (it was too large): give "
                      "--data-dir with a folder as that one was",
                      o.replay));
      return 2;
    }
    if (Status st = restoreFolder(h.dataFolder, o.dataDir); !st) {
      say("replay: " + st.error().message());
      return 1;
    }
  }
  Result<FolderState> assets = readFolder(o.assetsDir, false);
  if (!assets) {
    say("replay: the designer data cannot be read: " + assets.error().message());
    return 1;
  }
  say(fmt::format("replaying {}: {} frames{} recorded by shopfloor {}{} at {}, seed {}, scene {}{}", o.replay,
                  recording_.frames, h.window ? " of a window session" : "", h.game.text(),
                  h.autopilot ? " with the autopilot playing" : "", h.clock, h.seed, h.scene,
                  asItIs ? "" : "; the data folder starts as the recorded one did"));
  if (!recording_.complete)
    say(
        fmt::format("warning: {} has no end line (the recorded game stopped without ending the session): it is "
                    "replayed as far as it goes",
                    o.replay));
  // The folder is handed over for comparison only when it is played as found; one just restored
  // came from the recording itself.
  for (const std::string& w : replay::setupWarnings(h, gameVersion(), *assets, asItIs ? &found : nullptr))
    say("warning: " + w);
  return std::nullopt;
}

std::optional<int> SessionTape::start(Engine& engine, const std::string& scene, std::optional<Vec2> window) {
  engine_ = &engine;
  windowed_ = window.has_value();
  if (!recordPath_.empty()) {
    header_.seed = engine.random().seed();
    header_.scene = scene;
    header_.window = windowed_;
    // The simulated clock's start goes into the header as an instant, which a replay reads back in
    // prepare(), and as local text, which is only printed.
    header_.instant = *clockAt_;
    header_.clock = localTimeAt(*clockAt_).text();
    recorder_ = std::make_shared<replay::SessionRecorder>(engine);
    if (Status st = recorder_->open(recordPath_, header_); !st) {
      say("--record: " + st.error().message());
      // Dropping the recorder makes the later hooks and finish() pass it by, as nothing was opened
      // to write to.
      recorder_.reset();
      return 2;
    }
    // Registered only once the file is open; finish() takes the service away again.
    engine.setService<InputRecorder>(recorder_);
    // The window opened before there was anything to tell: its size comes first, so that the
    // replay lays the edge-held widgets out for it before the scene loads.
    if (window) recorder_->record({.kind = InputEvent::Kind::windowSize, .x = window->x, .y = window->y});
  } else if (loaded_) {
    replay_ = std::make_unique<replay::SessionReplay>(engine, recording_);
    replay_->onDivergence = [](const replay::SessionReplay::Divergence& d) { say(describe(d)); };
  }
  return std::nullopt;
}

#ifdef SHOPFLOOR_WINDOW
void SessionTape::adjust(WindowOptions& w) const {
  if (loaded_) w.liveInput = false;
}
#endif

void SessionTape::beforeScene() {
  if (replay_) replay_->beforeScene();
}

void SessionTape::sceneLoaded() {
  if (recorder_) recorder_->sceneLoaded();
  if (replay_) replay_->sceneLoaded();
}

// The recorder notes `dt` as the caller measured it, while a replay replaces it, so the caller
// must use the value as it stands after this call.
bool SessionTape::beginFrame(float& dt) {
  if (recorder_) recorder_->beginFrame(dt);
  if (!replay_) return true;
  // In a window the replay keeps the recorded pace; headless it runs as fast as it can.
  if (windowed_) std::this_thread::sleep_until(due_);
  const auto now = std::chrono::steady_clock::now();
  if (!replay_->beginFrame(dt)) return false;
  // Counted from the later of the due time and now, so lost time is not made up in a burst. If a
  // frame due at 1.000 s begins at 1.050 s and lasts 0.020 s, the next is due at 1.070 s, not
  // 1.020 s.
  due_ = std::max(due_, now) +
         std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(double(dt)));
  return true;
}

void SessionTape::endFrame() {
  if (recorder_) recorder_->endFrame();
  if (replay_) replay_->endFrame();
}

int SessionTape::finish() {
  if (recorder_) {
    const Status st = recorder_->finish();
    // Withdrawn before the status is looked at, so that a failed write also leaves no finished
    // recorder registered with the engine.
    engine_->setService<InputRecorder>(nullptr);
    if (!st) {
      say("--record: " + st.error().message());
      return 1;
    }
    say(fmt::format("recorded {} frames to {}", engine_->time().frame, recordPath_));
    return 0;
  }
  // A run with neither recorder nor replay adds nothing to the exit code.
  if (!replay_) return 0;
  replay_->finish();
  const uint64_t played = engine_->time().frame;
  // Stopping early is only reported: the exit code still depends on whether the states that were
  // compared differed.
  if (!replay_->playedThrough())
    say(fmt::format("replay: stopped after frame {} of the recording's {}", played, recording_.frames));
  if (const auto& d = replay_->divergence()) {
    say(fmt::format("replay: the state differed from the recording at {} of {} checks, first {}", replay_->mismatches(),
                    replay_->checks(),
                    d->frame == 0 ? "as the scene loaded" : fmt::format("after frame {}", d->frame)));
    return 4;
  }
  // Without this case a recording with no checks would be reported as matching at all 0 of them.
  // Both cases return 0.
  if (replay_->checks() == 0)
    say(fmt::format("replay: {} frames; the recording holds no state to compare with", played));
  else
    say(fmt::format("replay: {} frames; the state matched the recording at every one of its {} checks", played,
                    replay_->checks()));
  return 0;
}

}  // namespace sf
