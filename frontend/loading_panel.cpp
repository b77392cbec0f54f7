/*
 * Switches menu panels around a timed loading bar, where begin() and end() form a pair and the
 * caller does the waiting between them, and reports a play scene that failed to load.
 */
#include "frontend/loading_panel.h"

#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/services/device.h"
#include "platform/ui/tween.h"
#include "platform/ui/widgets.h"

namespace sf::loading {

void setActive(SceneObject* o, bool on) {
  if (o) o->setActive(on);
}

void begin(SceneObject* panel, Slider* bar, double seconds) {
  setActive(panel, true);
  if (bar) {
    bar->setValue(0);
    tweenSlider(*bar, 0, bar->maxValue, float(seconds), true);
  }
}

void end(SceneObject* panel, SceneObject* next) {
  // The next panel comes on before the loading panel goes off, so the screen is not left empty
  // between the two.
  setActive(next, true);
  setActive(panel, false);
}

void playSceneFailed(Engine& engine, std::string_view who, const Error& why) {
  Log::errorf("{}: the play scene did not load ({})", who, why.message());
  if (Toast* toast = engine.service<Toast>()) toast->show(kPlayFailedToast);
}

}  // namespace sf::loading
