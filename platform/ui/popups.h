#pragma once
// Short-lived marks over the game (service): a text that rises from a place in the world and
// fades (cash taken, cash collected), and a picture that flies from a place in the world to a
// widget on the screen (a bill into the wallet). They run on game time, so they stand still with
// the game under a full-screen ad. The window draws them over the widgets; headless nothing
// does, and the services dump shows the latest.
#include <cstddef>
#include <deque>
#include <string>

#include "platform/engine/object.h"

namespace sf {

class Engine;

struct FloatingText {
  Vec3 at{0.f};         // the world place it rises from
  std::string text;
  Vec4 color{1.f};      // 0..1
  float size = 48.f;    // canvas units tall (a third of the reference canvas's width is 360)
  float rise = 1.2f;    // metres per second upwards
  float seconds = 1.f;  // on screen, fading out over its last third; > 0
  double born = 0;      // game time it came (the service sets it)
};

struct Flight {
  Vec3 from{0.f};              // the world place it leaves
  Handle<SceneObject> to;      // a widget on the screen; gone: the flight ends
  std::string sprite;          // the picture that flies
  float size = 80.f;           // canvas units across at the start, half that on arrival
  float seconds = 0.6f;        // on the way; > 0
  double born = 0;
};

class Popups {
 public:
  static constexpr std::size_t kMost = 64;  // on screen at once; the oldest make room

  explicit Popups(const Engine& engine) : engine_(engine) {}

  void show(FloatingText text);
  void fly(Flight flight);
  // Those still on the way at the engine's time, oldest first (finished ones go).
  const std::deque<FloatingText>& texts();
  const std::deque<Flight>& flights();
  int textsShown() const { return textsShown_; }
  int flightsShown() const { return flightsShown_; }

 private:
  void forget();
  const Engine& engine_;
  std::deque<FloatingText> texts_;
  std::deque<Flight> flights_;
  int textsShown_ = 0;
  int flightsShown_ = 0;
};

// Installs the service and adds it to the dump of what a player sees.
Popups& installPopups(Engine& engine);

}  // namespace sf
