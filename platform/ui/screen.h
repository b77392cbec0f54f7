#pragma once
// The screen the widgets are shown on, in widget units, and widgets that hold to its edges.
// Widget positions are in the units of a 1080 x 1920 reference canvas fitted whole into the
// window; a screen of another shape shows more than the reference on two of its sides. A
// ScreenAnchor keeps its widget at a place of the whole screen (a corner, an edge, the
// middle) and, on a screen wider than the reference, draws it larger, so the interface keeps
// its size on a phone held either way. It sets its object's position and scale.
#include "platform/engine/object.h"

namespace sf {

class Engine;

struct Screen {
  static constexpr float kReferenceWidth = 1080.f;
  static constexpr float kReferenceHeight = 1920.f;

  Vec2 min{0.f, 0.f};                                 // bottom left of the screen, in widget units
  Vec2 max{kReferenceWidth, kReferenceHeight};        // top right
  float anchoredScale = 1.f;                          // how much larger anchored widgets are drawn

  // The screen of a window of this size in points: the reference canvas fitted whole, centred.
  static Screen ofWindow(float width, float height);
  Vec2 size() const { return max - min; }
};

class ScreenAnchor : public Component {
  SF_COMPONENT(ScreenAnchor)
 public:
  static void describe(TypeBuilder<Self>& t);

  Vec2 anchor{0.5f, 0.5f};  // 0,0 bottom left .. 1,1 top right of the whole screen
  Vec2 offset{0.f};         // from there, in units (grows with the widget's scale)
  bool scaleWithScreen = true;
  bool stretch = false;     // the widget's rectangle covers the whole screen

  void onFirstActivated() override { apply(); }
  void onLateFrame() override { apply(); }
  void apply();

  // Places every active anchored widget for the current screen (the window calls it before
  // it hit-tests and draws).
  static void layout(const Engine& engine);
};

// The screen service's current value (the reference canvas when there is no window).
Screen currentScreen(const Engine& engine);

}  // namespace sf
