#pragma once
// What the tutorial and the courier ask of the player simulation. The tutorial's current task
// is read as one of the autopilot's own actions (pick at a crate, stock a shelf, stand in a
// cashier area, buy what reports it), found through the objects that report the task, nearest
// the task's camera target first. The courier asks to be walked to while he waits, and his
// offer of a video is answered on its panel.
#include <string>

#include "platform/engine/handle.h"

namespace sf {

class Engine;
class SceneObject;
class Component;
class Button;
class CashMan;

struct TutorialAsk {
  enum class Kind { none, pick, stock, serve, buy };
  Kind kind = Kind::none;
  Handle<SceneObject> where;   // the crate, shelf or cashier area (empty for buy)
  Handle<Component> subject;   // the shelf to stock, or the counter the area serves
  int taskId = 0;
};

// The current task of a tutorial still under way, as an action; none when there is none.
TutorialAsk tutorialAsk(const Engine& engine);

// The courier while he waits for the player (arrived, not paid, not leaving), or null.
CashMan* waitingCourier(const Engine& engine);
// The button on the courier's open offer that answers yes (or no), or null while it is not up.
Button* courierAnswer(const CashMan& courier, bool yes);

}  // namespace sf
