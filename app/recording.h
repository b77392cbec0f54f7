#pragma once
// Recordings of play sessions (--record, --replay): the file format, its writer and its reader.
//
// A recording is JSON lines, one JSON value per line. The first line is the header object:
//
//   {"format": "shopfloor-replay", "version": 1,
//    "game": {"version": "0.1.0", "commit": "<id, or empty>", "modified": false},
//    "assets": {"path": "<designer data folder>", "hash": "<hex>", "files": {"<path>": "<hex>", ...}},
//    "dataFolder": {"hash": "<hex>", "files": [{"path": "<path>", "hash": "<hex>", "bytes": "<base64>"}, ...]},
//    "run": {"seed": 1, "clock": "2027-01-05T09:00:00", "instant": 1799136000, "speed": 1,
//            "ads": "<--ads>", "scene": "Gameplay", "window": true, "autopilot": false,
//            "script": "<--script>", "checkEvery": 60}}
//
// `dataFolder` is the data folder as the session found it (its log left out); "bytes" is left
// out of every file when they come to more than 16 MB. Every later line is an array that starts
// with a frame number and a word:
//
//   [F, "frame", dt]          the engine's frame F ran dt seconds of real time
//   [F, "frame", dt, n]       frames F .. F+n-1 each ran dt seconds
//   [F, "key", "down"|"up", KEY]            a key (names as scripts write them: "w", "space")
//   [F, "pointer", x, y]                    the pointer's place, widget space
//   [F, "button", "down"|"up", B]           a pointer button: 0 main, 1 second, 2 middle
//   [F, "stick", x, y]                      the movement stick
//   [F, "releaseAll"]                       every key, button and the stick let go
//   [F, "widget", D, "move", x, y]          pointer dispatcher D (1, 2, ... in order of first use)
//   [F, "widget", D, "down"|"up", x, y, B]
//   [F, "ad", "press", x, y]                a press on the ads SDK's screen, in its pixels
//   [F, "ad", "close"|"tap"]                the full-screen ad's close button, a tap on the ad
//   [F, "ad", "banner", VIEW]               a tap on a banner view
//   [F, "ad", "answer", "consent"|"doNotConsent"|"close"]   the form's answer
//   [F, "app", "foreground"|"background"]   the app's state, as the phone tells it
//   [F, "screen", width, height, density]   the ads SDK's screen
//   [F, "window", width, height]            the window's size in points (where edge-held widgets stand)
//   [F, "command", TEXT]                    a script command that acts on the scene itself
//   [F, "check", {GROUP: VALUE|null, ...}]  the state after frame F: the groups that changed
//                                           since the last check (null: gone), see fingerprint.h
//   [F, "end", {GROUP: VALUE|null, ...}]    the session ended after F frames, in this state
//
// An event numbered F follows the line of frame F when it came while that frame ran (a script,
// the autopilot); numbered F+1, it came after frame F and before frame F+1 (the window's input),
// and events numbered 0 came before the first scene loaded. Checks follow every `checkEvery`
// frames, and frame 0 (the scene loaded, no frame run yet). Nothing follows the end line; a file
// without one was cut short (the game stopped without ending the session). Real numbers have 9
// significant digits, which read back as the same float; input that changes nothing (a key
// pressed while it is held, the stick set where it is) is not written.
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/folder_state.h"
#include "app/version.h"
#include "platform/data/fingerprint.h"
#include "platform/engine/result.h"
#include "platform/services/input_recorder.h"

namespace sf {

class Engine;

namespace replay {

inline constexpr const char* kFormat = "shopfloor-replay";
inline constexpr int kVersion = 1;
// Frames between two state checks: once a second at 60 fps. A check of the grown mall costs
// several milliseconds, so checking more often would slow a recorded session (see bench/replay).
inline constexpr int kCheckEvery = 60;

struct Header {
  GameVersion game;
  std::string assetsPath;
  FolderState assets;      // hashes only
  FolderState dataFolder;  // with the bytes while they are not too many
  uint64_t seed = 1;
  std::string clock;    // local time the clock started at, as this machine's zone showed it
  int64_t instant = 0;  // the same, seconds since 1970 UTC
  float speed = 1.f;
  std::string ads;
  std::string scene;
  bool window = false;
  bool autopilot = false;
  std::string script;
  int checkEvery = kCheckEvery;
};

struct Entry {
  enum class Kind : uint8_t { frame, event, check, end };
  Kind kind = Kind::frame;
  uint64_t frame = 0;
  int line = 0;        // in the file
  float dt = 0;        // frame
  uint64_t count = 1;  // frame: how many
  InputEvent event;    // event; a widget event's id is the dispatcher's number in the file
  std::vector<std::pair<std::string, std::optional<std::string>>> changes;  // check, end
};

struct Recording {
  std::string path;
  Header header;
  std::vector<Entry> entries;
  bool complete = false;  // ends with its end line
  uint64_t frames = 0;
};

// What a recording may hold: a frame lasts at most a minute of real time, a session at most this
// many frames, a place on a screen lies within a million pixels of its corner and a screen is at
// most this many pixels a side; the file is at most this large (its header may carry 16 MB of
// data folder, in base64).
inline constexpr float kLongestFrame = 60.f;
inline constexpr uint64_t kMostFrames = uint64_t(1) << 40;
inline constexpr double kMostPlace = 1e6;
inline constexpr double kMostPixels = 16384;
inline constexpr uint64_t kMostBytes = uint64_t(256) << 20;
// The clock's range: 0001-01-01 to 9999-12-31, in seconds since 1970 UTC.
inline constexpr int64_t kFirstInstant = -62135596800;
inline constexpr int64_t kLastInstant = 253402300799;

// Reads a recording strictly; the error reads "FILE:LINE: what is wrong". A file whose last line
// was cut off mid-way, or that has no end line, is read up to there (`complete` says which).
// Only a regular file of at most kMostBytes is read.
Result<Recording> readRecording(const std::string& path);
// The same over a recording's text; `path` names it in errors.
Result<Recording> parseRecording(std::string_view text, const std::string& path);

// Writes a session as it is played: installed as the engine's InputRecorder (by whoever owns
// it, for as long as the engine runs), told of the frames by the run.
class SessionRecorder : public InputRecorder {
 public:
  explicit SessionRecorder(Engine& engine);
  ~SessionRecorder() override;

  // Writes the header; the error says why the file cannot be written.
  Status open(const std::string& path, const Header& header);
  // The first scene has loaded: the state as it starts; events from now belong to frame 1.
  void sceneLoaded();
  void beginFrame(float dt);
  void endFrame();
  // Ends the session with its state; from then on it records nothing. The error says what failed.
  Status finish();

  void record(const InputEvent& e) override;
  // The state check as the recording takes it (also the replay's).
  static StateFingerprint check(Fingerprinter& fp, const Engine& engine) { return fp.take(engine); }

 private:
  void flushFrames();
  void writeCheck(const char* word);
  void line(const std::string& text);

  Engine& engine_;
  std::FILE* file_ = nullptr;
  std::string path_;
  bool failed_ = false;
  bool scene_ = false;
  bool inFrame_ = false;
  int checkEvery_ = kCheckEvery;
  // Frames not written yet: all of one duration, with nothing between them.
  uint64_t runStart_ = 0, runCount_ = 0;
  float runDt_ = 0;
  std::map<uint64_t, int> dispatchers_;  // serial -> number in the file
  Fingerprinter fingerprinter_;
  StateFingerprint last_;
};

// The JSON of an event line and back, for the writer, the reader and tests. `dispatcher` is the
// event's dispatcher number for widget events.
std::string eventLine(uint64_t frame, const InputEvent& e, int dispatcher);

// The header's JSON and back; the reader's errors name the member.
std::string headerLine(const Header& h);
Result<Header> parseHeader(const std::string& text);

}  // namespace replay
}  // namespace sf
