/*
 * Turns key, button, pointer and stick changes into state that game code can poll, by stamping
 * each press and release with the frame number at which it was fed. An edge query compares that
 * stamp with the current frame, so nothing has to be cleared when a frame ends. The feeding
 * methods first drop calls that change nothing, then open a RecordedInput, then change the state.
 * Held flags, the pointer and the stick carry no stamp and read back as soon as they are fed.
 */
#include "platform/services/input.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/engine.h"
#include "platform/services/input_recorder.h"

namespace sf {
namespace {

// Indexed by the value of Key, so the order must follow the enum. The assertion below catches a
// missing or extra name, but not two that are swapped.
constexpr std::string_view kNames[] = {
    "unknown", "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o", "p", "q", "r",
    "s", "t", "u", "v", "w", "x", "y", "z", "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "space",
    "enter", "keypadEnter", "escape", "tab", "backspace", "shiftLeft", "shiftRight", "ctrlLeft",
    "ctrlRight", "up", "down", "left", "right"};
static_assert(std::size(kNames) == size_t(Key::count));

}  // namespace

std::string_view keyName(Key k) { return k < Key::count ? kNames[size_t(k)] : kNames[0]; }

Key keyFromName(std::string_view name) {
  for (size_t i = 1; i < std::size(kNames); ++i)
    if (kNames[i] == name) return Key(i);
  return Key::unknown;
}

// Whatever is fed during frame F, or between F and F + 1, belongs to frame F + 1.
uint64_t Input::feedFrame() const { return engine_.time().frame; }
// A stamp of 7 shows in frame 8 only, as 7 + 1 == 8. UINT64_MAX means it never happened; without
// the first test it would wrap to 0 and match frame 0.
bool Input::isCurrent(uint64_t stamp) const { return stamp != UINT64_MAX && stamp + 1 == engine_.time().frame; }

// A press and a release fed in the same gap get equal stamps, so the next frame reports both edges
// although the key is no longer held.
void Input::down(Edge& e, uint64_t f) {
  if (e.held) return;
  e.held = true;
  e.downFrame = f;
}

// The early return matters to releaseAll, which passes every key: those not held must not report a
// release.
void Input::up(Edge& e, uint64_t f) {
  if (!e.held) return;
  e.held = false;
  e.upFrame = f;
}

// What changes nothing is not told to a recorder.
void Input::press(Key k) {
  if (k == Key::unknown || k >= Key::count || keys_[size_t(k)].held) return;
  RecordedInput told(engine_, {.kind = InputEvent::Kind::keyDown, .code = int(k)});
  down(keys_[size_t(k)], feedFrame());
}
void Input::release(Key k) {
  if (k == Key::unknown || k >= Key::count || !keys_[size_t(k)].held) return;
  RecordedInput told(engine_, {.kind = InputEvent::Kind::keyUp, .code = int(k)});
  up(keys_[size_t(k)], feedFrame());
}
void Input::pressPointer(int b) {
  if (b < 0 || b >= kPointerButtons || buttons_[b].held) return;
  RecordedInput told(engine_, {.kind = InputEvent::Kind::buttonDown, .code = b});
  down(buttons_[b], feedFrame());
}
void Input::releasePointer(int b) {
  if (b < 0 || b >= kPointerButtons || !buttons_[b].held) return;
  RecordedInput told(engine_, {.kind = InputEvent::Kind::buttonUp, .code = b});
  up(buttons_[b], feedFrame());
}

void Input::setPointer(Vec2 position) {
  if (position == pointer_) return;
  RecordedInput told(engine_, {.kind = InputEvent::Kind::pointer, .x = position.x, .y = position.y});
  pointer_ = position;
}

void Input::setStick(Vec2 axis) {
  if (axis == stick_) return;
  RecordedInput told(engine_, {.kind = InputEvent::Kind::stick, .x = axis.x, .y = axis.y});
  stick_ = axis;
}

void Input::releaseAll() {
  auto held = [](const Edge& e) { return e.held; };
  if (stick_ == Vec2(0.f) && std::none_of(keys_.begin(), keys_.end(), held) &&
      std::none_of(buttons_.begin(), buttons_.end(), held))
    return;
  // The whole reset is told as one event, whatever number of keys it lets go.
  RecordedInput told(engine_, {.kind = InputEvent::Kind::releaseAll});
  for (auto& e : keys_) up(e, feedFrame());
  for (auto& e : buttons_) up(e, feedFrame());
  stick_ = Vec2(0.f);
}

bool Input::keyDown(Key k) const { return k < Key::count && isCurrent(keys_[size_t(k)].downFrame); }
bool Input::key(Key k) const { return k < Key::count && k != Key::unknown && keys_[size_t(k)].held; }
bool Input::keyUp(Key k) const { return k < Key::count && isCurrent(keys_[size_t(k)].upFrame); }
bool Input::pointerDown(int b) const { return b >= 0 && b < kPointerButtons && isCurrent(buttons_[b].downFrame); }
bool Input::pointerHeld(int b) const { return b >= 0 && b < kPointerButtons && buttons_[b].held; }
bool Input::pointerUp(int b) const { return b >= 0 && b < kPointerButtons && isCurrent(buttons_[b].upFrame); }

Vec2 Input::moveAxis() const {
  Vec2 a = stick_;
  // A stick value that is not finite counts as centred, so the keys still work.
  if (!(std::isfinite(a.x) && std::isfinite(a.y))) a = Vec2(0.f);
  if (glm::length(a) < 1e-3f) {
    a = Vec2(0.f);
    if (key(Key::d) || key(Key::right)) a.x += 1;
    if (key(Key::a) || key(Key::left)) a.x -= 1;
    if (key(Key::w) || key(Key::up)) a.y += 1;
    if (key(Key::s) || key(Key::down)) a.y -= 1;
  }
  const float len = glm::length(a);
  // W and D together give (1, 1), cut to about (0.71, 0.71), so diagonals are no faster; a stick
  // pushed halfway keeps its length of 0.5.
  return len > 1.f ? a / len : a;
}

}  // namespace sf
