/*
 * Stores a play session as text, one JSON value per line, and reads it back with strict checks.
 * The first line is an object describing the build and the run; each later one is an array of a
 * frame number, a word and values. The recorder gathers frames of equal duration into one pending
 * line and flushes it before writing an event or a state, so lines stay in the order of play. It
 * is opened first, then told of the loaded scene, then of each frame's beginning and end, and
 * finished last. The reader keeps the same frame count and refuses entries that do not fit it.
 */
#include "app/recording.h"

// Index
//   Line            one line of a recording, word by word
//   reading         the checked reads every part of a line gets (numbers, names, folders, events)
//   header          the first line: the build, the seed, the clock, the window, the folder's state
//   events          one line per input event, at its frame
//   the reader      readRecording, parseRecording: a whole file, line by line
//   the writer      SessionRecorder: the header, the frames' events, the checks, the end

#include <fmt/format.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>

#include "app/script.h"
#include "platform/ads/simulated.h"
#include "platform/engine/engine.h"
#include "platform/services/clock.h"
#include "platform/services/input.h"

namespace sf::replay {

using json = nlohmann::json;
using ordered = nlohmann::ordered_json;
using Kind = InputEvent::Kind;

namespace {

constexpr const char* kAnswers[] = {"consent", "doNotConsent", "close"};  // ads::FormAnswer's order
constexpr const char* kAppStates[] = {"background", "foreground"};        // ads::AppState's values
// An event's code indexes these tables and reads back as the enum's value, so a value inserted
// before close or foreground fails the build here instead of recording the wrong word.
static_assert(int(ads::FormAnswer::close) == 2 && int(ads::AppState::foreground) == 1);

// A body line. Numbers of real values are written with 9 significant digits: enough for a
// float to read back as itself, far fewer than its value as a double takes.
class Line {
 public:
  explicit Line(uint64_t frame) { fmt::format_to(out(), "[{}", frame); }
  Line& word(std::string_view w) {
    s_ += ',';
    // dump() adds the quotes and escapes what is inside them, so a line break in a command cannot
    // split the entry over two lines.
    s_ += json(std::string(w)).dump();
    return *this;
  }
  Line& whole(uint64_t v) {
    fmt::format_to(out(), ",{}", v);
    return *this;
  }
  Line& real(float v) {
    // JSON has no NaN or infinity; written out, either would make the line unreadable, so 0 takes
    // its place.
    fmt::format_to(out(), ",{:.9g}", std::isfinite(v) ? v : 0.f);
    return *this;
  }
  Line& value(const json& j) {
    s_ += ',';
    s_ += j.dump();
    return *this;
  }
  std::string done() { return s_ + "]"; }

 private:
  std::back_insert_iterator<std::string> out() { return std::back_inserter(s_); }
  std::string s_;
};

// ---------------------------------------------------------------- reading, piece by piece

// Thrown with what is wrong; the reader adds the file and the line.
struct Bad : std::runtime_error {
  using std::runtime_error::runtime_error;
};

const json& member(const json& o, const char* name, const char* where) {
  auto it = o.find(name);
  if (it == o.end()) throw Bad(fmt::format("{} has no \"{}\"", where, name));
  return *it;
}
std::string text(const json& j, const std::string& what) {
  if (!j.is_string()) throw Bad(what + " must be a string");
  return j.get<std::string>();
}
bool flag(const json& j, const std::string& what) {
  if (!j.is_boolean()) throw Bad(what + " must be true or false");
  return j.get<bool>();
}
uint64_t whole(const json& j, const std::string& what) {
  // The parser types 5 as unsigned and -0 as signed, and both pass. 5.0 is a real number to it,
  // and so is 18446744073709551616, which does not fit 64 bits, so both are refused.
  if (!j.is_number_unsigned() && !(j.is_number_integer() && j.get<int64_t>() >= 0))
    throw Bad(what + " must be a whole number of at least 0");
  return j.get<uint64_t>();
}
int64_t signedWhole(const json& j, const std::string& what) {
  if (!j.is_number_integer()) throw Bad(what + " must be a whole number");
  return j.get<int64_t>();
}
float real(const json& j, const std::string& what) {
  if (!j.is_number()) throw Bad(what + " must be a number");
  const double d = j.get<double>();
  // The limit lies just under the largest float, about 3.403e38, so the conversion below cannot
  // overflow.
  if (!std::isfinite(d) || std::abs(d) > 3.4e38) throw Bad(what + " must be a finite number");
  return float(d);
}
// A number that a session can hold: a place on a screen, a screen's size.
float realIn(const json& j, const std::string& what, double lo, double hi) {
  const float v = real(j, what);
  if (!(v >= lo && v <= hi)) throw Bad(fmt::format("{} must be from {} to {}, not {}", what, lo, hi, v));
  return v;
}
void onlyMembers(const json& o, std::initializer_list<const char*> names, const std::string& where) {
  for (auto it = o.begin(); it != o.end(); ++it)
    if (std::none_of(names.begin(), names.end(), [&](const char* n) { return it.key() == n; }))
      throw Bad(fmt::format("{} has an unknown member \"{}\"", where, it.key()));
}
const json& object(const json& j, const std::string& what) {
  if (!j.is_object()) throw Bad(what + " must be an object");
  return j;
}
std::string hexHash(const json& j, const std::string& what) {
  std::string h = text(j, what);
  if (h.size() != 16 || h.find_first_not_of("0123456789abcdef") != std::string::npos)
    throw Bad(what + " must be 16 hex digits");
  return h;
}
// Returns the word's place in the list, so the order of the list matters to the callers: upDown's
// 1 means up, and an answer's place becomes the event's code.
int pick(const std::string& word, std::initializer_list<const char*> words, const std::string& what) {
  int i = 0;
  for (const char* w : words) {
    if (word == w) return i;
    ++i;
  }
  std::string list;
  for (const char* w : words) list += (list.empty() ? "" : ", ") + std::string(w);
  throw Bad(fmt::format("{} must be one of {}, not \"{}\"", what, list, word));
}

// Reads both shapes a folder has in the header. With withBytes, files is an array whose entries
// may carry contents; without, it is an object from path to hash, and bytes stays empty in the
// result.
FolderState folder(const json& j, const char* what, bool withBytes) {
  object(j, what);
  FolderState f;
  f.hash = hexHash(member(j, "hash", what), std::string(what) + ".hash");
  const json& files = member(j, "files", what);
  if (withBytes) {
    onlyMembers(j, {"hash", "files"}, what);
    if (!files.is_array()) throw Bad(std::string(what) + ".files must be an array");
    for (const json& e : files) {
      const std::string where = std::string(what) + ".files[]";
      object(e, where);
      onlyMembers(e, {"path", "hash", "bytes"}, where);
      FolderFile file{text(member(e, "path", where.c_str()), where + ".path"),
                      hexHash(member(e, "hash", where.c_str()), where + ".hash"), std::nullopt};
      if (!safeRelativePath(file.path))
        throw Bad(fmt::format("{} names a file outside the folder: \"{}\"", what, file.path));
      if (e.contains("bytes")) {
        file.bytes = base64Decode(text(e["bytes"], where + ".bytes"));
        if (!file.bytes) throw Bad(fmt::format("the bytes of {} in {} are not base64", file.path, what));
        // Contents are optional, but where they are given they must produce the listed hash, so
        // damaged bytes are found while the header is read.
        if (hashBytes(*file.bytes) != file.hash)
          throw Bad(fmt::format("the bytes of {} in {} do not match their hash", file.path, what));
      }
      // Comparing neighbours with a strict less-than covers order and repeats at once: a second
      // "a" after "a" fails just as "a" after "b" does.
      if (!f.files.empty() && !(f.files.back().path < file.path))
        throw Bad(std::string(what) + ".files must be sorted by path, each once");
      f.files.push_back(std::move(file));
    }
  } else {
    onlyMembers(j, {"path", "hash", "files"}, what);
    object(files, std::string(what) + ".files");
    for (auto it = files.begin(); it != files.end(); ++it)
      f.files.push_back({it.key(), hexHash(it.value(), std::string(what) + ".files." + it.key()), std::nullopt});
  }
  if (folderHash(f.files) != f.hash) throw Bad(std::string(what) + ".hash does not match its files");
  return f;
}

// n counts the whole array, the frame number and the word included: a key entry has 4, namely
// frame, "key", direction and key name.
void checkCount(const json& a, size_t n, const char* usage) {
  if (a.size() != n) throw Bad(fmt::format("'{}' takes {} values here, not {}", usage, n, a.size()));
}

// The event of a body line whose word is not frame, check or end.
InputEvent parseEvent(const json& a, const std::string& word, int& dispatchers) {
  // The caller has made sure that a holds at least a frame number and a word. dispatchers is the
  // highest dispatcher number met so far; parseRecording() keeps it from line to line, and a
  // widget event may raise it.
  InputEvent e;
  auto at = [&](size_t i, const char* what) -> const json& {
    // Indexing a const array past its end is undefined in the JSON library, so at() guards reads
    // that happen before checkCount(). widget and ad need it, as their length depends on a word
    // inside them.
    if (i >= a.size()) throw Bad(fmt::format("'{}' lacks its {}", word, what));
    return a[i];
  };
  auto upDown = [&](size_t i) {
    return pick(text(at(i, "direction"), "the direction"), {"down", "up"}, "the direction");
  };
  if (word == "key") {
    checkCount(a, 4, "key");
    const bool up = upDown(2) == 1;
    const std::string name = text(a[3], "the key");
    const Key k = keyFromName(name);
    if (k == Key::unknown) throw Bad("unknown key \"" + name + "\"");
    e.kind = up ? Kind::keyUp : Kind::keyDown;
    e.code = int(k);
  } else if (word == "pointer" || word == "stick") {
    checkCount(a, 4, word.c_str());
    e.kind = word == "pointer" ? Kind::pointer : Kind::stick;
    e.x = realIn(a[2], "x", -kMostPlace, kMostPlace), e.y = realIn(a[3], "y", -kMostPlace, kMostPlace);
  } else if (word == "button") {
    checkCount(a, 4, "button");
    e.kind = upDown(2) == 1 ? Kind::buttonUp : Kind::buttonDown;
    const uint64_t b = whole(a[3], "the button");
    // Compared at 64 bits before the cast to int; otherwise 4294967296 would turn into button 0.
    if (b >= uint64_t(Input::kPointerButtons)) throw Bad(fmt::format("there is no pointer button {}", b));
    e.code = int(b);
  } else if (word == "releaseAll") {
    checkCount(a, 2, "releaseAll");
    e.kind = Kind::releaseAll;
  } else if (word == "widget") {
    const uint64_t d = whole(at(2, "dispatcher"), "the dispatcher");
    // Dispatchers are numbered from 1 by first appearance, as record() hands the numbers out.
    // After 1 and 2, a line may name 1, 2 or a new 3, but not 4. The bound also keeps the cast to
    // int in range.
    if (d < 1 || d > uint64_t(dispatchers) + 1)
      throw Bad(fmt::format("dispatcher {} comes before dispatcher {}", d, dispatchers + 1));
    dispatchers = std::max(dispatchers, int(d));
    e.id = d;
    const int action = pick(text(at(3, "action"), "the action"), {"move", "down", "up"}, "the action");
    checkCount(a, action == 0 ? 6 : 7, action == 0 ? "widget move" : "widget down/up");
    e.kind = action == 0 ? Kind::widgetMove : action == 1 ? Kind::widgetDown : Kind::widgetUp;
    e.x = realIn(a[4], "x", -kMostPlace, kMostPlace), e.y = realIn(a[5], "y", -kMostPlace, kMostPlace);
    if (action != 0) {
      const uint64_t b = whole(a[6], "the button");
      if (b >= uint64_t(Input::kPointerButtons)) throw Bad(fmt::format("there is no pointer button {}", b));
      e.code = int(b);
    }
  } else if (word == "ad") {
    const int what =
        pick(text(at(2, "kind"), "the ad event"), {"press", "close", "tap", "banner", "answer"}, "the ad event");
    if (what == 0) {
      checkCount(a, 5, "ad press");
      e.kind = Kind::adPress;
      e.x = realIn(a[3], "x", -kMostPlace, kMostPlace), e.y = realIn(a[4], "y", -kMostPlace, kMostPlace);
    } else if (what == 1 || what == 2) {
      checkCount(a, 3, what == 1 ? "ad close" : "ad tap");
      e.kind = what == 1 ? Kind::adClose : Kind::adTap;
    } else if (what == 3) {
      checkCount(a, 4, "ad banner");
      e.kind = Kind::adBanner;
      e.id = whole(a[3], "the banner view");
    } else {
      checkCount(a, 4, "ad answer");
      e.kind = Kind::adAnswer;
      e.code = pick(text(a[3], "the answer"), {kAnswers[0], kAnswers[1], kAnswers[2]}, "the answer");
    }
  } else if (word == "app") {
    checkCount(a, 3, "app");
    e.kind = Kind::appState;
    e.code = pick(text(a[2], "the app's state"), {kAppStates[0], kAppStates[1]}, "the app's state");
  } else if (word == "screen") {
    checkCount(a, 5, "screen");
    e.kind = Kind::adScreen;
    e.x = realIn(a[2], "the screen's width", 1, kMostPixels), e.y = realIn(a[3], "the screen's height", 1, kMostPixels);
    e.z = realIn(a[4], "the screen's density", 0.1, 16);
  } else if (word == "window") {
    checkCount(a, 4, "window");
    e.kind = Kind::windowSize;
    e.x = realIn(a[2], "the window's width", 1, kMostPixels), e.y = realIn(a[3], "the window's height", 1, kMostPixels);
  } else if (word == "command") {
    checkCount(a, 3, "command");
    e.kind = Kind::command;
    e.text = text(a[2], "the command");
    InputScript s;
    if (Status st = s.parse(e.text, "the command"); !st) throw Bad(st.error().message());
    if (s.commands().size() != 1 ||
        (s.commands()[0].verb != "click" && s.commands()[0].verb != "move" && s.commands()[0].verb != "call"))
      throw Bad("a recorded command is one click, move or call, not \"" + e.text + "\"");
  } else {
    throw Bad("unknown entry '" + word + "'");
  }
  return e;
}

// Null says that a group is gone since the check before; writeCheck() writes it for a name it no
// longer finds, and it becomes an empty optional here. The pairs come out sorted by name, as json
// iterates.
std::vector<std::pair<std::string, std::optional<std::string>>> parseChanges(const json& j) {
  if (!j.is_object()) throw Bad("the state must be an object");
  std::vector<std::pair<std::string, std::optional<std::string>>> out;
  for (auto it = j.begin(); it != j.end(); ++it) {
    if (it.value().is_null()) {
      out.emplace_back(it.key(), std::nullopt);
      continue;
    }
    std::string v = text(it.value(), "the value of " + it.key());
    if (v.empty() || (v[0] != '=' && v[0] != '#')) throw Bad("the value of " + it.key() + " must start with = or #");
    out.emplace_back(it.key(), std::move(v));
  }
  return out;
}

}  // namespace

// ---------------------------------------------------------------- header

std::string headerLine(const Header& h) {
  // ordered_json keeps members in the order given here, unlike json. parseHeader() refuses unknown
  // members and missing ones, so a member added or removed here must change there too.
  ordered assetFiles = ordered::object();
  for (const FolderFile& f : h.assets.files) assetFiles[f.path] = f.hash;
  ordered dataFiles = ordered::array();
  for (const FolderFile& f : h.dataFolder.files) {
    ordered e = {{"path", f.path}, {"hash", f.hash}};
    if (f.bytes) e["bytes"] = base64Encode(*f.bytes);
    dataFiles.push_back(std::move(e));
  }
  const ordered j = {{"format", kFormat},
                     {"version", kVersion},
                     {"game", {{"version", h.game.version}, {"commit", h.game.commit}, {"modified", h.game.modified}}},
                     {"assets", {{"path", h.assetsPath}, {"hash", h.assets.hash}, {"files", std::move(assetFiles)}}},
                     {"dataFolder", {{"hash", h.dataFolder.hash}, {"files", std::move(dataFiles)}}},
                     {"run",
                      {{"seed", h.seed},
                       {"clock", h.clock},
                       {"instant", h.instant},
                       {"speed", double(h.speed)},
                       {"ads", h.ads},
                       {"scene", h.scene},
                       {"window", h.window},
                       {"autopilot", h.autopilot},
                       {"script", h.script},
                       {"checkEvery", h.checkEvery}}}};
  return j.dump();
}

Result<Header> parseHeader(const std::string& line) {
  json j;
  try {
    j = json::parse(line);
  } catch (const json::exception&) {
    return Error("not a recording of this game (its first line is no header)");
  }
  // This runs outside the try below, so it must not throw: the first two tests make sure that
  // format is there before it is looked up.
  if (!j.is_object() || !j.contains("format") || j["format"] != kFormat)
    return Error("not a recording of this game (its first line is no header)");
  Header h;
  try {
    // The version is judged before the other members, so a recording of a newer format gets that
    // message and not a complaint about an unknown member.
    const int64_t version = signedWhole(member(j, "version", "the header"), "the header's version");
    if (version > kVersion)
      return Error(fmt::format("a recording of format version {}; this game reads version {} (a newer game wrote it)",
                               version, kVersion));
    if (version < 1) return Error(fmt::format("format version {} does not exist", version));
    onlyMembers(j, {"format", "version", "game", "assets", "dataFolder", "run"}, "the header");
    const json& game = object(member(j, "game", "the header"), "game");
    onlyMembers(game, {"version", "commit", "modified"}, "game");
    h.game = {text(member(game, "version", "game"), "game.version"),
              text(member(game, "commit", "game"), "game.commit"),
              flag(member(game, "modified", "game"), "game.modified")};
    const json& assets = member(j, "assets", "the header");
    h.assets = folder(assets, "assets", false);
    h.assetsPath = text(member(assets, "path", "assets"), "assets.path");
    h.dataFolder = folder(member(j, "dataFolder", "the header"), "dataFolder", true);
    const json& run = object(member(j, "run", "the header"), "run");
    onlyMembers(run,
                {"seed", "clock", "instant", "speed", "ads", "scene", "window", "autopilot", "script", "checkEvery"},
                "run");
    h.seed = whole(member(run, "seed", "run"), "run.seed");
    h.clock = text(member(run, "clock", "run"), "run.clock");
    if (!LocalTime::parse(h.clock)) throw Bad("run.clock must be a local time YYYY-MM-DDTHH:MM:SS");
    h.instant = signedWhole(member(run, "instant", "run"), "run.instant");
    // The clock's calendar reads years 1 to 9999; past them its conversions overflow.
    if (h.instant < kFirstInstant || h.instant > kLastInstant)
      throw Bad(fmt::format("run.instant must be from {} to {} (years 1 to 9999)", kFirstInstant, kLastInstant));
    h.speed = real(member(run, "speed", "run"), "run.speed");
    if (h.speed < 0 || h.speed > 100) throw Bad("run.speed must be from 0 to 100");
    h.ads = text(member(run, "ads", "run"), "run.ads");
    h.scene = text(member(run, "scene", "run"), "run.scene");
    h.window = flag(member(run, "window", "run"), "run.window");
    h.autopilot = flag(member(run, "autopilot", "run"), "run.autopilot");
    h.script = text(member(run, "script", "run"), "run.script");
    const uint64_t every = whole(member(run, "checkEvery", "run"), "run.checkEvery");
    // Zero must not pass, because endFrame() takes the frame number modulo this value. The upper
    // limit keeps the cast to int in range.
    if (every < 1 || every > 1000000) throw Bad("run.checkEvery must be from 1 to 1000000");
    h.checkEvery = int(every);
  } catch (const Bad& e) {
    return Error(e.what());
  } catch (const json::exception& e) {
    return Error(e.what());
  }
  return h;
}

// ---------------------------------------------------------------- events

std::string eventLine(uint64_t frame, const InputEvent& e, int dispatcher) {
  // The counterpart of parseEvent(): the words, the number of values and their order must match
  // what it accepts. dispatcher is used for the widget kinds only and is the small number from
  // record(), not the event's id.
  Line l(frame);
  switch (e.kind) {
    case Kind::keyDown:
    case Kind::keyUp:
      l.word("key").word(e.kind == Kind::keyDown ? "down" : "up").word(keyName(Key(e.code)));
      break;
    case Kind::pointer:
      l.word("pointer").real(e.x).real(e.y);
      break;
    case Kind::buttonDown:
    case Kind::buttonUp:
      l.word("button").word(e.kind == Kind::buttonDown ? "down" : "up").whole(uint64_t(e.code));
      break;
    case Kind::stick:
      l.word("stick").real(e.x).real(e.y);
      break;
    case Kind::releaseAll:
      l.word("releaseAll");
      break;
    case Kind::widgetMove:
      l.word("widget").whole(uint64_t(dispatcher)).word("move").real(e.x).real(e.y);
      break;
    case Kind::widgetDown:
    case Kind::widgetUp:
      l.word("widget").whole(uint64_t(dispatcher)).word(e.kind == Kind::widgetDown ? "down" : "up").real(e.x).real(e.y);
      l.whole(uint64_t(e.code));
      break;
    case Kind::adPress:
      l.word("ad").word("press").real(e.x).real(e.y);
      break;
    case Kind::adClose:
      l.word("ad").word("close");
      break;
    case Kind::adTap:
      l.word("ad").word("tap");
      break;
    case Kind::adBanner:
      l.word("ad").word("banner").whole(e.id);
      break;
    case Kind::adAnswer:
      // The clamp keeps an odd code inside the table: 7 would be written as close.
      l.word("ad").word("answer").word(kAnswers[std::clamp(e.code, 0, 2)]);
      break;
    case Kind::appState:
      l.word("app").word(kAppStates[std::clamp(e.code, 0, 1)]);
      break;
    case Kind::adScreen:
      l.word("screen").real(e.x).real(e.y).real(e.z);
      break;
    case Kind::windowSize:
      l.word("window").real(e.x).real(e.y);
      break;
    case Kind::command:
      l.word("command").word(e.text);
      break;
  }
  return l.done();
}

// ---------------------------------------------------------------- the reader

Result<Recording> readRecording(const std::string& path) {
  // The kind and the size come first: a FIFO would wait for ever and a device (/dev/zero) never
  // end. O_NONBLOCK covers one swapped in between.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return Error(fmt::format("{}: cannot be read: {}", path, std::strerror(errno)));
  if (!S_ISREG(st.st_mode)) return Error(path + ": not a regular file, so not a recording");
  if (std::uint64_t(st.st_size) > kMostBytes)
    return Error(fmt::format("{}: {} bytes, more than a recording may hold ({})", path, st.st_size, kMostBytes));
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return Error(fmt::format("{}: cannot be read: {}", path, std::strerror(errno)));
  std::string all;
  char buf[1 << 16];
  bool failed = false;
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      failed = n < 0;
      break;
    }
    all.append(buf, size_t(n));
    if (all.size() > kMostBytes) break;  // it grew while it was read
  }
  ::close(fd);
  if (failed) return Error(path + ": cannot be read");
  if (all.size() > kMostBytes) return Error(fmt::format("{}: more than a recording may hold ({} bytes)", path, kMostBytes));
  return parseRecording(all, path);
}

Result<Recording> parseRecording(std::string_view all, const std::string& path) {
  Recording out;
  out.path = path;
  std::vector<std::string> lines;
  bool lastCut = false;
  for (size_t at = 0; at < all.size();) {
    const size_t end = all.find('\n', at);
    if (end == std::string::npos) {
      lines.emplace_back(all.substr(at));
      lastCut = true;
      break;
    }
    lines.emplace_back(all.substr(at, end - at));
    at = end + 1;
  }
  if (lines.empty()) return Error(path + ": empty, not a recording of this game");
  Result<Header> header = parseHeader(lines[0]);
  if (!header) return Error(fmt::format("{}:1: {}", path, header.error().message()));
  out.header = std::move(header).value();

  uint64_t last = 0;     // frames so far
  bool started = false;  // the check of frame 0 came: the scene had loaded
  bool next = false;     // an event of the coming frame came since the last frame line
  int dispatchers = 0;
  for (size_t i = 1; i < lines.size(); ++i) {
    const int lineNo = int(i + 1);
    json a;
    try {
      a = json::parse(lines[i]);
    } catch (const json::exception&) {
      // Only a last line without its line break is forgiven, and what came before it still counts.
      // If such a line is complete JSON after all, it parses and is treated like the others.
      if (lastCut && i + 1 == lines.size()) break;  // the game stopped while writing it
      return Error(fmt::format("{}:{}: not a JSON value", path, lineNo));
    }
    try {
      if (out.complete) throw Bad("nothing may follow the end line");
      if (!a.is_array() || a.size() < 2) throw Bad("an entry is an array of a frame number, a word and its values");
      const uint64_t f = whole(a[0], "the frame number");
      const std::string word = text(a[1], "the entry's word");
      Entry e;
      e.frame = f;
      e.line = lineNo;
      if (word == "frame") {
        if (a.size() != 3 && a.size() != 4) throw Bad("'frame' takes a duration and, for several frames, their number");
        // A frame line names the first frame of its run. After frame 10, the next must say 11;
        // with a count of 5 it covers 11 to 15 and last becomes 15.
        if (f != last + 1) throw Bad(fmt::format("frame {} after frame {}", f, last));
        e.kind = Entry::Kind::frame;
        // A frame runs a moment of real time; anything longer is not one (and would overflow the
        // clock's conversion to ticks).
        e.dt = realIn(a[2], "the frame's duration", 0, kLongestFrame);
        e.count = a.size() == 4 ? whole(a[3], "the number of frames") : 1;
        // Subtracting avoids the overflow that last + count could have with a huge count. last
        // never exceeds kMostFrames, so the difference cannot wrap below zero.
        if (e.count < 1 || e.count > kMostFrames - last)
          throw Bad(fmt::format("the number of frames must be from 1 to {} in all", kMostFrames));
        last += e.count;
        started = true;
        next = false;
      } else if (word == "check" || word == "end") {
        checkCount(a, 3, word.c_str());
        if (f != last) throw Bad(fmt::format("the state after frame {} comes after frame {}", f, last));
        if (next) throw Bad("the state after a frame comes before the next frame's events");
        e.kind = word == "check" ? Entry::Kind::check : Entry::Kind::end;
        e.changes = parseChanges(a[2]);
        if (e.kind == Entry::Kind::end) out.complete = true;
        started = true;
      } else {
        e.kind = Entry::Kind::event;
        // Before the scene has loaded, events bear frame 0. Later they belong to the coming frame,
        // or to the one just listed when they arrived while it ran. After frame 7, both 7 and 8
        // pass; once an 8 has come, another 7 would go backwards and is refused.
        if (!started ? f != 0 : !(f == last + 1 || (f == last && last > 0 && !next)))
          throw Bad(fmt::format("an event of frame {} after frame {}", f, last));
        e.event = parseEvent(a, word, dispatchers);
        if (f == last + 1) next = true;
      }
      out.entries.push_back(std::move(e));
    } catch (const Bad& b) {
      return Error(fmt::format("{}:{}: {}", path, lineNo, b.what()));
    } catch (const json::exception& x) {
      return Error(fmt::format("{}:{}: {}", path, lineNo, x.what()));
    }
  }
  out.frames = last;
  return out;
}

// ---------------------------------------------------------------- the writer

SessionRecorder::SessionRecorder(Engine& engine) : engine_(engine) {}

SessionRecorder::~SessionRecorder() {
  // Closes without an end line, so a recorder dropped before finish() leaves a recording whose
  // complete stays false. finish() clears file_, so nothing is closed twice.
  if (file_) std::fclose(file_);
}

// Must come before the other calls: without a file, events and checks are dropped. An existing
// file at path is emptied. header.checkEvery must be at least 1, since endFrame() divides by it.
Status SessionRecorder::open(const std::string& path, const Header& header) {
  path_ = path;
  file_ = std::fopen(path.c_str(), "wb");
  if (!file_) return Error(path + " cannot be written");
  checkEvery_ = header.checkEvery;
  line(headerLine(header));
  std::fflush(file_);
  if (failed_) return Error(path + " cannot be written");
  return {};
}

void SessionRecorder::line(const std::string& text) {
  // After the first failure nothing more is written, and the callers need not look: finish()
  // reports it.
  if (!file_ || failed_) return;
  if (std::fputs(text.c_str(), file_) < 0 || std::fputc('\n', file_) == EOF) failed_ = true;
}

// Writes the pending run of equal frames and empties it. Three frames of 1/60 second from frame 12
// become [12,"frame",0.0166666675,3]; a single frame leaves out the count, which the reader takes
// as 1.
void SessionRecorder::flushFrames() {
  if (runCount_ == 0) return;
  Line l(runStart_);
  l.word("frame").real(runDt_);
  if (runCount_ > 1) l.whole(runCount_);
  line(l.done());
  runCount_ = 0;
}

void SessionRecorder::record(const InputEvent& e) {
  if (!file_) return;
  // Only codes above 0 and below Key::count are recorded; the reader refuses a line whose key name
  // it does not know.
  if ((e.kind == Kind::keyDown || e.kind == Kind::keyUp) && (e.code <= 0 || e.code >= int(Key::count))) return;
  // An event inside a frame belongs to that frame, one between frames to the next: with the engine
  // at 7, that is 7 or 8. Before sceneLoaded() it is 0, the one number the reader accepts there.
  const uint64_t frame = !scene_ ? 0 : engine_.time().frame + (inFrame_ ? 0 : 1);
  int dispatcher = 0;
  if (e.kind == Kind::widgetMove || e.kind == Kind::widgetDown || e.kind == Kind::widgetUp) {
    // An id seen for the first time gets the next number, 1, 2 and so on; a known one keeps its
    // own, as try_emplace leaves an existing entry alone.
    auto [it, fresh] = dispatchers_.try_emplace(e.id, int(dispatchers_.size()) + 1);
    dispatcher = it->second;
  }
  // beginFrame() has already counted the running frame, so flushing first puts that frame's line
  // ahead of its event. The other way round, the event would stand before a frame it happened in.
  flushFrames();
  line(eventLine(frame, e, dispatcher));
}

void SessionRecorder::beginFrame(float dt) {
  // Written as a negation so that NaN, for which dt >= 0 is false, becomes 0 as well.
  if (!(dt >= 0) || !std::isfinite(dt)) dt = 0;  // as the engine takes it
  const uint64_t f = engine_.time().frame + 1;
  // A frame joins the run only if it has the very same duration and follows on: a run from 12 with
  // 3 frames takes 15 next. A recorded event or a check flushes the run, so the frame after it
  // starts a new one.
  if (runCount_ > 0 && dt == runDt_ && runStart_ + runCount_ == f) {
    ++runCount_;
  } else {
    flushFrames();
    runStart_ = f;
    runCount_ = 1;
    runDt_ = dt;
  }
  inFrame_ = true;
}

void SessionRecorder::endFrame() {
  inFrame_ = false;
  // By now the engine's number is that of the frame just run; with checkEvery_ at 60, the states
  // after frames 60, 120 and so on are written.
  if (engine_.time().frame % uint64_t(checkEvery_) == 0) writeCheck("check");
}

// Belongs before the first frame: the reader expects this check at frame 0, and from here on
// events are numbered by the engine's frame. With last_ still empty, the check lists the full
// state.
void SessionRecorder::sceneLoaded() {
  scene_ = true;
  writeCheck("check");
}

void SessionRecorder::writeCheck(const char* word) {
  if (!file_) return;
  flushFrames();
  StateFingerprint now = check(fingerprinter_, engine_);
  json changes = json::object();
  // Only the difference to the check before is written. If a is unchanged, b is gone and c is new,
  // the line holds b as null and c with its value. Rebuilding a state therefore takes the checks
  // up to it, in order.
  for (const auto& [name, value] : now)
    if (const std::string* was = groupValue(last_, name); !was || *was != value) changes[name] = value;
  for (const auto& [name, value] : last_)
    if (!groupValue(now, name)) changes[name] = nullptr;
  line(Line(engine_.time().frame).word(word).value(changes).done());
  last_ = std::move(now);
  // What was played so far survives the game stopping without an end.
  if (std::fflush(file_) != 0) failed_ = true;
}

Status SessionRecorder::finish() {
  if (!file_) return {};
  writeCheck("end");
  // fclose writes out what is still buffered, so its failure means lost data just as a failed
  // write does. file_ is cleared either way, since the stream is gone, and a second finish() then
  // does nothing.
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  if (failed_ || !closed) return Error(path_ + " could not be written whole");
  return {};
}

}  // namespace sf::replay
