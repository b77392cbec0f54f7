#pragma once
#include <array>
#include <cstdint>
#include <string_view>

#include "platform/engine/math.h"

namespace sf {

class Engine;

enum class Key : uint8_t {
  unknown,
  a, b, c, d, e, f, g, h, i, j, k, l, m, n, o, p, q, r, s, t, u, v, w, x, y, z,
  num0, num1, num2, num3, num4, num5, num6, num7, num8, num9,
  space, enter, keypadEnter, escape, tab, backspace, shiftLeft, shiftRight, ctrlLeft, ctrlRight,
  up, down, left, right,
  count
};

// Name of a key ("space", "keypadEnter", "a"), and back; unknown names give Key::unknown.
std::string_view keyName(Key k);
Key keyFromName(std::string_view name);

// Keyboard keys, the pointer and the movement stick (service). The window or a script feeds it
// between frames; what is fed shows in the next frame: down / up hold for that one frame.
// Everything fed is told to the engine's InputRecorder, if there is one.
class Input {
 public:
  static constexpr int kPointerButtons = 3;

  explicit Input(const Engine& engine) : engine_(engine) {}

  // --- feeding
  void press(Key k);
  void release(Key k);
  void setPointer(Vec2 position);
  void pressPointer(int button = 0);
  void releasePointer(int button = 0);
  // A movement stick (on-screen joystick, gamepad); zero hands movement back to the keys.
  void setStick(Vec2 axis);
  void releaseAll();

  // --- reading
  bool keyDown(Key k) const;  // went down in this frame
  bool key(Key k) const;      // held
  bool keyUp(Key k) const;    // went up in this frame
  Vec2 pointer() const { return pointer_; }
  bool pointerDown(int button = 0) const;
  bool pointerHeld(int button = 0) const;
  bool pointerUp(int button = 0) const;
  // Movement: the stick when it is off centre, else W/A/S/D and the arrows; length at most 1.
  Vec2 moveAxis() const;

 private:
  struct Edge {
    bool held = false;
    uint64_t downFrame = UINT64_MAX;
    uint64_t upFrame = UINT64_MAX;
  };
  uint64_t feedFrame() const;
  bool isCurrent(uint64_t stamp) const;
  static void down(Edge& e, uint64_t f);
  static void up(Edge& e, uint64_t f);

  const Engine& engine_;
  std::array<Edge, size_t(Key::count)> keys_{};
  std::array<Edge, kPointerButtons> buttons_{};
  Vec2 pointer_{0.f};
  Vec2 stick_{0.f};
};

}  // namespace sf
