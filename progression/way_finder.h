#pragma once
// What the player should head for next, pointed to by an arrow at the screen's edge while it
// is out of sight: while the tutorial runs, where its current task sends the player (the arrows
// it shows in the world, in their order, else its camera's target); after it, the cheapest pad
// the player can work towards (of the kinds the designer counts), with a marker over it and a
// line on the HUD of the wallet against what is left to pay for it.
#include <string>
#include <vector>

#include "platform/engine/object.h"
#include "progression/onner_objects.h"

namespace sf {

class OffScreenArrow;
class Slider;
class Text;
struct Tutorials;

// A kind of pad that counts as a goal, and what the HUD calls it.
struct GoalKind {
  OnnerType kind = OnnerType::room;
  std::string name;  // "New shop"
  SF_RECORD(GoalKind, kind, name)
};

class WayFinder : public Component {
  SF_COMPONENT(WayFinder)
 public:
  static void describe(TypeBuilder<Self>& t);

  Handle<OffScreenArrow> arrow;
  bool showGoal = true;          // after the tutorial, point to the next pad and show the line
  std::vector<GoalKind> goals;   // the pads that count, by kind; a kind not listed never is a goal
  Handle<SceneObject> goalLine;  // shown while there is a goal
  Handle<Text> goalText;         // "{name} {wallet} / {left to pay}", the wallet at most the price
  Handle<Slider> goalBar;        // the wallet's share of what is left to pay, 0..1
  Handle<SceneObject> goalMarker;  // floats over the goal pad while there is one
  float markerHeight = 3.2f;       // metres above the pad, over its price

  Handle<SceneObject> heading;   // run-time: what the arrow points to now

  void onFrame() override;

  // The pad the goal line is about now, or null (during the tutorial, with the goal off, or
  // with nothing left to open).
  OnnerObjects* goal() const { return goal_; }
  // The cheapest pad of a counted kind that is still to open, or null.
  OnnerObjects* cheapestGoal() const;
  // What is left to pay on a pad.
  static int leftToPay(const OnnerObjects& pad);

 private:
  const GoalKind* counted(OnnerType kind) const;
  // Where a task sends the player: the first of its arrows in the world that is out of sight,
  // else its first arrow, else its camera's target.
  SceneObject* taskTarget(const Tutorials& task) const;
  void showLine(const OnnerObjects* pad);
  void showMarker(const OnnerObjects* pad);
  Handle<OnnerObjects> goal_;
};

}  // namespace sf
