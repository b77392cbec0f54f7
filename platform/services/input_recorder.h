#pragma once
// What the player does, as the services that take it hear it: keys, the pointer and the
// movement stick (Input), presses on widgets (a pointer dispatcher), taps on the ads SDK's
// screen and the application going to the background (the ads SDK's phone), and script
// commands that act on the scene directly. Whoever feeds input, the window, a script or the
// autopilot, goes through these, so a recorder installed as a service hears all of it.
#include <cstdint>
#include <string>

namespace sf {

class Engine;

struct InputEvent {
  enum class Kind : uint8_t {
    // Input
    keyDown, keyUp, pointer, buttonDown, buttonUp, stick, releaseAll,
    // a pointer dispatcher (`id` tells the dispatchers apart), in widget space
    widgetMove, widgetDown, widgetUp,
    // the ads SDK's phone: a press at a point of its screen, the close button, a tap on the
    // full-screen ad, a tap on a banner view (`id`), a form's answer (`code`), the app's state
    // (`code`), the screen's size in pixels and its density (x, y, z)
    adPress, adClose, adTap, adBanner, adAnswer, appState, adScreen,
    // the window's size in points (x, y), which places the widgets that hold to its edges
    windowSize,
    // a script command that acts on the scene itself (`text`)
    command,
  };
  Kind kind = Kind::keyDown;
  int code = 0;     // key, pointer button, form answer, app state
  uint64_t id = 0;  // dispatcher, banner view
  float x = 0, y = 0, z = 0;
  std::string text = {};
};

// Hears every input event that is not caused by another one (service).
class InputRecorder {
 public:
  virtual ~InputRecorder() = default;
  virtual void record(const InputEvent& e) = 0;

 private:
  friend class RecordedInput;
  int depth_ = 0;
};

// Put at the top of whatever takes an input event: tells the engine's recorder, if there is
// one, unless this event is itself caused by one being handled (a press whose click handler
// answers a form, a press that closes an ad). What it causes is not told: a replay feeding the
// same event causes it again. Without an event it only keeps what happens inside it untold
// (the ads SDK's pump, whose callbacks change the app's state themselves).
class RecordedInput {
 public:
  RecordedInput(const Engine& engine, const InputEvent& e);
  explicit RecordedInput(const Engine& engine);
  ~RecordedInput();
  RecordedInput(const RecordedInput&) = delete;
  RecordedInput& operator=(const RecordedInput&) = delete;

 private:
  InputRecorder* rec_;
};

}  // namespace sf
