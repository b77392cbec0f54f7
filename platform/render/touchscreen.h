#pragma once
// The game's screen as a finger or the mouse works it, whoever moves them (the window, a
// script): a press goes first to what the simulated phone's ads SDK shows over the game, then
// to the widget under it; a press on no widget is the on-screen joystick for as long as it is
// held, pushed fully an eighth of the screen's short side from where it began. Places are
// window points (y down); the Input and the widgets are fed widget space. Without a display it
// stands for the reference canvas, and the ads take every press while a full-screen ad or a
// form covers the game (the window hands them its drawn ads instead: taps on banners, a form's
// buttons).
#include <functional>
#include <memory>

#include "platform/engine/math.h"
#include "platform/render/canvas.h"

namespace sf {

class Engine;
class PointerDispatcher;

class Touchscreen {
 public:
  struct Stick {
    bool active = false;
    bool touch = false;
    long long finger = 0;
    Vec2 origin{0.f};  // window points
    Vec2 at{0.f};      // where the steering finger or mouse is
  };
  // What the ads shown over the game do with a press at a window point (true: taken), and with
  // its release (true: its press was taken).
  struct AdsFirst {
    std::function<bool(const Canvas&, Vec2, int)> press;
    std::function<bool()> release;
  };

  // `canvas` says the screen's size as it is now; without it, the reference canvas. `pointer`
  // is the dispatcher the presses go to; without it the screen makes one of its own.
  Touchscreen(Engine& engine, PointerDispatcher* pointer = nullptr, std::function<Canvas()> canvas = {});
  ~Touchscreen();
  Touchscreen(const Touchscreen&) = delete;
  Touchscreen& operator=(const Touchscreen&) = delete;

  void setAdsFirst(AdsFirst ads) { ads_ = std::move(ads); }

  // A press, a move and a release of a pointer button (0 the main one) at a window point; a
  // finger is told apart from the mouse and from other fingers by its id.
  void down(Vec2 at, int button = 0, bool touch = false, long long finger = 0);
  void move(Vec2 at, bool touch = false, long long finger = 0);
  void up(Vec2 at, int button = 0, bool touch = false, long long finger = 0);
  // The stick stops steering (the Input's stick goes back to the middle).
  void endStick();
  // Forgets the stick without telling the Input (which was let go of as a whole).
  void dropStick() { stick_.active = false; }

  const Stick& stick() const { return stick_; }
  // Window points from the stick's middle to a full push.
  float stickRadius() const;
  Canvas canvas() const;
  PointerDispatcher& pointer() { return *pointer_; }

 private:
  bool adsTake(const Canvas& c, Vec2 at, int button);
  bool adsRelease();

  Engine& engine_;
  std::unique_ptr<PointerDispatcher> own_;
  PointerDispatcher* pointer_;
  std::function<Canvas()> canvas_;
  AdsFirst ads_;
  Stick stick_;
  bool adsTook_ = false;
};

}  // namespace sf
