/*
 * Turns presses, moves and releases at window points into pointer and stick state in the Input and
 * into events for the widgets' dispatcher. A press is offered to the ads first, and one they take
 * goes no further. Otherwise a main-button press goes to the widgets and, where it hits none,
 * starts the stick, which moves then steer until the matching release.
 */
#include "platform/render/touchscreen.h"

#include <algorithm>
#include <utility>

#include "platform/ads/simulated.h"
#include "platform/engine/engine.h"
#include "platform/services/input.h"
#include "platform/ui/pointer.h"

namespace sf {

Touchscreen::Touchscreen(Engine& engine, PointerDispatcher* pointer, std::function<Canvas()> canvas)
    : engine_(engine), canvas_(std::move(canvas)) {
  if (!pointer) own_ = std::make_unique<PointerDispatcher>(engine);
  pointer_ = pointer ? pointer : own_.get();
}

// Defined here because own_ needs the full PointerDispatcher type to delete it; the header just
// declares it.
Touchscreen::~Touchscreen() = default;

Canvas Touchscreen::canvas() const { return canvas_ ? canvas_() : Canvas{}; }

float Touchscreen::stickRadius() const {
  const Canvas c = canvas();
  // The floor of 8 points keeps the division in move() away from zero; a 400 by 800 window gives
  // 50.
  return std::max(std::min(c.windowWidth, c.windowHeight) * 0.125f, 8.f);
}

bool Touchscreen::adsTake(const Canvas& c, Vec2 at, int button) {
  if (ads_.press) return ads_.press(c, at, button);
  // No ads drawn here: what covers the whole game still takes every press.
  const ads::SimulatedAds* s = engine_.service<ads::SimulatedAds>();
  // Remembered so that adsRelease can hold back the release of a taken press too.
  adsTook_ = s && (s->form() || s->fullScreen() || s->coversGame());
  return adsTook_;
}

bool Touchscreen::adsRelease() {
  if (ads_.release) return ads_.release();
  return std::exchange(adsTook_, false);
}

void Touchscreen::endStick() {
  if (!stick_.active) return;
  stick_.active = false;
  if (Input* in = engine_.service<Input>()) in->setStick(Vec2(0.f));
}

void Touchscreen::down(Vec2 at, int button, bool touch, long long finger) {
  const Canvas c = canvas();
  if (adsTake(c, at, button)) return;
  const Vec2 p = c.toWidget(at);
  if (Input* in = engine_.service<Input>()) {
    in->setPointer(p);
    in->pressPointer(button);
  }
  if (button != 0) return;
  // Asked before the press is sent, so the answer is about the widgets as the finger met them.
  const bool onWidget = pointer_->hitTest(p) != nullptr;
  pointer_->press(p, 0);
  if (!onWidget && !stick_.active) stick_ = {true, touch, finger, at, at};
}

void Touchscreen::move(Vec2 at, bool touch, long long finger) {
  const Vec2 p = canvas().toWidget(at);
  if (Input* in = engine_.service<Input>()) in->setPointer(p);
  pointer_->move(p);
  // The mouse has no id to compare, so for it the touch flag alone decides.
  if (stick_.active && stick_.touch == touch && (!touch || stick_.finger == finger)) {
    stick_.at = at;
    // With a radius of 50, a finger 25 points above the origin gives (0, 0.5).
    Vec2 axis = (at - stick_.origin) / stickRadius();
    axis.y = -axis.y;  // the window's y runs down, forward is up
    const float len = glm::length(axis);
    if (len > 1.f) axis /= len;
    if (Input* in = engine_.service<Input>()) in->setStick(axis);
  }
}

void Touchscreen::up(Vec2 at, int button, bool touch, long long finger) {
  if (adsRelease()) return;
  const Vec2 p = canvas().toWidget(at);
  if (Input* in = engine_.service<Input>()) {
    in->setPointer(p);
    in->releasePointer(button);
  }
  if (button != 0) return;
  pointer_->release(p, 0);
  if (stick_.active && stick_.touch == touch && (!touch || stick_.finger == finger)) endStick();
}

}  // namespace sf
