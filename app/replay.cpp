/*
 * Walks a recording's entries with a single cursor, next_, and turns each into a call on the
 * engine's services, a frame duration or a comparison of states. The run calls beforeScene and
 * sceneLoaded around the scene load, beginFrame and endFrame around each engine frame, and finish
 * at the end. Entries are used in file order: a step that meets an entry of another kind or frame
 * leaves it for a later step. Each check updates a running copy of the recorded state and sets it
 * against a fresh fingerprint; the first difference is kept.
 */
#include "app/replay.h"

#include <fmt/format.h>

#include "app/script.h"
#include "platform/ads/simulated.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/services/clock.h"
#include "platform/services/input.h"
#include "platform/ui/screen.h"
#include "platform/ui/pointer.h"

namespace sf::replay {

using Kind = InputEvent::Kind;

namespace {

// "=[2500]" -> "[2500]"; a hash says nothing a person can read.
std::string shown(const std::string& value) { return value.substr(1); }

}  // namespace

// Hashes decide whether a folder differs; describeChanges just supplies the detail for the
// sentence. An empty result means nothing was found to differ.
std::vector<std::string> setupWarnings(const Header& h, const GameVersion& game, const FolderState& assets,
                                       const FolderState* data) {
  std::vector<std::string> out;
  if (h.game != game)
    out.push_back(
        fmt::format("the recording was made by shopfloor {}, this is shopfloor {}: the replay may part ways "
                    "with it",
                    h.game.text(), game.text()));
  if (h.assets.hash != assets.hash)
    out.push_back(fmt::format("the designer data is not the recording's ({}): the replay may part ways with it",
                              describeChanges(h.assets, assets)));
  if (data && h.dataFolder.hash != data->hash)
    out.push_back(
        fmt::format("the data folder does not start as the recorded one did ({}): the replay may part ways "
                    "with it",
                    describeChanges(h.dataFolder, *data)));
  // The instant is the same on each machine, so its local text differs when the zone does: a start
  // at 09:00 in UTC+1 reads 08:00 in UTC.
  if (localTimeAt(h.instant).text() != h.clock)
    out.push_back(
        fmt::format("the clock starts at the recorded instant, which is {} here but was {} where it was "
                    "recorded (another time zone): days may turn at other frames",
                    localTimeAt(h.instant).text(), h.clock));
  return out;
}

// The recording is held by reference, not copied, so it must stay alive as long as the replay is
// used.
SessionReplay::SessionReplay(Engine& engine, const Recording& recording)
    : engine_(engine), rec_(recording), self_(std::make_shared<SessionReplay*>(this)) {
  // Events that came while a frame ran are fed while it runs, after the services' own
  // observers. The observer goes quiet once the replay is gone (it may outlive the engine).
  engine_.addFrameObserver([weak = std::weak_ptr<SessionReplay*>(self_)] {
    if (auto self = weak.lock()) (*self)->feedWhile((*self)->engine_.time().frame);
  });
  // The ads screen the session started with: a window that shows the replay has its own.
  if (auto* sdk = engine_.service<ads::SimulatedAds>())
    screen_ = InputEvent{
        .kind = Kind::adScreen, .x = sdk->screen().width, .y = sdk->screen().height, .z = sdk->screen().density};
}

// Defined here, where PointerDispatcher is a complete type, because the header just declares it
// and the map's unique_ptrs must be able to delete it.
SessionReplay::~SessionReplay() = default;

void SessionReplay::feedWhile(uint64_t frame) {
  // Stops at the first entry that is not an event of this frame. After a line for frames 10 to 14
  // the next event may be numbered 14; frames 10 to 13 find it waiting and leave it.
  for (const Entry* e; (e = peek()) && e->kind == Entry::Kind::event && e->frame == frame; ++next_) feed(*e);
}

void SessionReplay::beforeScene() { feedWhile(0); }

void SessionReplay::sceneLoaded() {
  if (const Entry* e = peek(); e && e->kind == Entry::Kind::check && e->frame == 0) {
    compare(*e);
    ++next_;
  }
}

bool SessionReplay::beginFrame(float& dt) {
  restoreScreen();
  // One frame line can stand for several frames: a count of 5 returns its duration now and leaves
  // runLeft_ at 4 for the next four calls.
  if (runLeft_ > 0) {
    --runLeft_;
    dt = runDt_;
    return true;
  }
  // Input numbered for the coming frame stands before its frame line, so it must be fed first or
  // the cursor would not reach that line.
  feedWhile(engine_.time().frame + 1);
  const Entry* e = peek();
  // Reached at the end line and also where a file was cut short; finish relies on this flag to
  // know that the frames ran out.
  if (!e || e->kind != Entry::Kind::frame) {
    playedThrough_ = true;
    return false;
  }
  runDt_ = dt = e->dt;
  runLeft_ = e->count - 1;
  ++next_;
  return true;
}

void SessionReplay::endFrame() {
  // The cursor is already past a line whose frames are still running, so what it points at belongs
  // to the last of them or later.
  if (runLeft_ > 0) return;
  if (const Entry* e = peek(); e && e->kind == Entry::Kind::check && e->frame == engine_.time().frame) {
    compare(*e);
    ++next_;
  }
}

void SessionReplay::finish() {
  // A run that stopped early is in the state of some earlier frame, so comparing it with the
  // recorded end would report a false difference.
  if (!playedThrough_) return;
  if (const Entry* e = peek(); e && e->kind == Entry::Kind::end && e->frame == engine_.time().frame) {
    compare(*e);
    ++next_;
  }
}

void SessionReplay::restoreScreen() {
  // A window that shows the replay sets the ads screen to its own size as it draws.
  if (!screen_) return;
  if (auto* sdk = engine_.service<ads::SimulatedAds>()) sdk->setScreen({screen_->x, screen_->y, screen_->z});
}

void SessionReplay::feed(const Entry& entry) {
  const InputEvent& e = entry.event;
  Input* in = engine_.service<Input>();
  ads::SimulatedAds* sdk = engine_.service<ads::SimulatedAds>();
  if (!in || !sdk) return;  // the game's set-up installs both
  auto dispatcher = [&]() -> PointerDispatcher& {
    // One dispatcher is made per recorded number at first use and then kept, so that a press, its
    // moves and its release go through the same one.
    auto& d = dispatchers_[e.id];
    if (!d) d = std::make_unique<PointerDispatcher>(engine_);
    return *d;
  };
  switch (e.kind) {
    case Kind::keyDown: in->press(Key(e.code)); break;
    case Kind::keyUp: in->release(Key(e.code)); break;
    case Kind::pointer: in->setPointer({e.x, e.y}); break;
    case Kind::buttonDown: in->pressPointer(e.code); break;
    case Kind::buttonUp: in->releasePointer(e.code); break;
    case Kind::stick: in->setStick({e.x, e.y}); break;
    case Kind::releaseAll: in->releaseAll(); break;
    case Kind::widgetMove: dispatcher().move({e.x, e.y}); break;
    case Kind::widgetDown: dispatcher().press({e.x, e.y}, e.code); break;
    case Kind::widgetUp: dispatcher().release({e.x, e.y}, e.code); break;
    case Kind::adPress: sdk->press(e.x, e.y); break;
    case Kind::adClose: sdk->pressClose(); break;
    case Kind::adTap: sdk->tapFullScreen(); break;
    case Kind::adBanner: sdk->tapBanner(e.id); break;
    case Kind::adAnswer: sdk->answerForm(ads::FormAnswer(e.code)); break;
    case Kind::appState: sdk->setAppState(ads::AppState(e.code)); break;
    case Kind::adScreen:
      // Remembered as well as applied, because beginFrame sets this size again before each later
      // frame.
      screen_ = e;
      restoreScreen();
      break;
    case Kind::windowSize:
      // The recorded window's screen: its edge-held widgets stand where they stood, also in a
      // window of another size that shows the replay.
      engine_.setService<Screen>(std::make_shared<Screen>(Screen::ofWindow(e.x, e.y)));
      ScreenAnchor::layout(engine_);
      break;
    case Kind::command: {
      // The text is parsed as a script of its own and run at once; text that does not parse runs
      // nothing.
      InputScript command;
      if (command.parse(e.text, fmt::format("{}:{}", rec_.path, entry.line))) command.runNow(engine_);
      break;
    }
  }
}

void SessionReplay::compare(const Entry& e) {
  ++checks_;
  // Checks list just the groups that changed, so each must be merged in, even after a divergence,
  // or later comparisons would use stale values.
  for (const auto& [name, value] : e.changes) {
    if (value)
      recorded_[name] = *value;
    else
      recorded_.erase(name);
  }
  const StateFingerprint now = SessionRecorder::check(fingerprinter_, engine_);
  std::vector<std::string> groups;
  std::vector<std::string> said;
  auto tell = [&](const std::string& name, const std::string* was, const std::string* is) {
    groups.push_back(name);
    // All differing groups are counted but four at most are spelled out: with seven, the text ends
    // in "and 3 more".
    if (said.size() >= 4) return;
    if (!was)
      said.push_back(name + " is only in the replay");
    else if (!is)
      said.push_back(name + " is only in the recording");
    else if ((*was)[0] == '=' && (*is)[0] == '=')
      said.push_back(fmt::format("{}: recorded {}, replayed {}", name, shown(*was), shown(*is)));
    else
      said.push_back(name + " differs");
  };
  auto r = recorded_.begin();
  auto n = now.begin();
  // Merges two lists sorted by name. If the recording has A and C and the replay B and C, A and B
  // are told as one-sided and C is compared by value.
  while (r != recorded_.end() || n != now.end()) {
    if (n == now.end() || (r != recorded_.end() && r->first < n->first)) {
      tell(r->first, &r->second, nullptr);
      ++r;
    } else if (r == recorded_.end() || n->first < r->first) {
      tell(n->first, nullptr, &n->second);
      ++n;
    } else {
      if (r->second != n->second) tell(r->first, &r->second, &n->second);
      ++r, ++n;
    }
  }
  if (groups.empty()) {
    // Frozen once a divergence is found, so it keeps naming the last good check before it.
    if (!divergence_) lastMatch_ = e.frame;
    return;
  }
  ++mismatches_;
  if (divergence_) return;
  Divergence d;
  d.frame = e.frame;
  d.matchedAt = lastMatch_;
  d.gameTime = engine_.now();
  d.groups = groups;
  for (size_t i = 0; i < said.size(); ++i) d.what += (i ? "; " : "") + said[i];
  if (groups.size() > said.size()) d.what += fmt::format("; and {} more", groups.size() - said.size());
  // Stored before the callback runs, so divergence() already answers inside it.
  divergence_ = std::move(d);
  if (onDivergence) onDivergence(*divergence_);
}

}  // namespace sf::replay
