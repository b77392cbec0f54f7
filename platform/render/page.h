#pragma once
// The web page's side of a run: the browser calls one frame per display refresh (a page cannot
// wait in a loop of its own), and the page's script and the browser tests read the game's state
// through a small hook. Only in the web build.
#include <functional>
#include <string>

#include "platform/services/device.h"

namespace sf {

class Engine;
class Window;

// Haptic pulses as the browser's vibration, where it has one (most Android phones); the pulses
// are kept as the headless back end keeps them, for the state dump.
class VibratingHaptics : public HeadlessHaptics {
 public:
  void pulse(float intensity, float sharpness) override;
};

// The log file's size in a page before it is set aside (platform/engine/log.h): the browser's
// storage keeps a changed file by writing it whole, and a page's console has every line anyway.
inline constexpr long kPageLogLimit = 256L << 10;

// Whether this runs in a page (not the headless game under node, on the machine's own files).
bool inPage();

// Calls `frame` once per display refresh until it returns false, then `done`. Returns at once.
void runEachFrame(std::function<bool()> frame, std::function<void()> done);

// The hook the page exports as Module.sfState(): the state dump of `engine` as JSON (the same as
// --dump-state writes). `engine` must outlive the page.
void exposeState(Engine& engine);

// The window whose ads screens the page's Module.sfAdButtons() reads; null when none is open.
void exposeWindow(Window* window);

// Tells the page the run ended with `code`, or stopped on an error (it says so on screen).
void pageEnded(int code);
void pageFailed(const std::string& why);

}  // namespace sf
