#pragma once
// The screen the widgets are shown on, in widget units, and widgets that hold to its edges.
// Widget positions are in the units of a 1080 x 1920 reference canvas fitted whole into the
// window; a screen of another shape shows more than the reference on two of its sides. A
// ScreenAnchor keeps its widget at a place of the screen (a corner, an edge, the middle) and,
// on a screen wider than the reference, draws it larger, so the interface keeps its size on a
// phone held either way. It sets its object's position and scale.
//
// One rule says what of the screen the game's widgets may use. The phone's own safe area (a
// notch, round corners, the home bar) and what the platform puts over an edge (an ad banner
// at its anchor) are taken from the edges first: what is left is the free area, where every
// anchored widget holds to its place. Widgets that reserve their band (the tutorial's line)
// take it from the free area in turn, and what is left of that, the inner area, is where
// panels go, below the HUD held to the top, shrunk when they do not fit.
#include "platform/engine/object.h"

namespace sf {

class Engine;

struct Rect {
  Vec2 min{0.f}, max{0.f};
  bool contains(Vec2 p) const { return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y; }
  Vec2 size() const { return max - min; }
  Vec2 centre() const { return (min + max) * 0.5f; }
  // Whether the two share more than an edge.
  bool overlaps(const Rect& o) const {
    return min.x < o.max.x && o.min.x < max.x && min.y < o.max.y && o.min.y < max.y;
  }
};

// What is taken from each edge of the screen, in widget units.
struct EdgeInsets {
  float left = 0.f, right = 0.f, bottom = 0.f, top = 0.f;
  // Edge by edge, the larger of the two: two things over one edge cover the taller of them.
  EdgeInsets atLeast(const EdgeInsets& o) const;
  Rect inside(const Rect& r) const;
  bool operator==(const EdgeInsets&) const = default;
};

struct Screen {
  static constexpr float kReferenceWidth = 1080.f;
  static constexpr float kReferenceHeight = 1920.f;

  Vec2 min{0.f, 0.f};                                 // bottom left of the screen, in widget units
  Vec2 max{kReferenceWidth, kReferenceHeight};        // top right
  float anchoredScale = 1.f;                          // how much larger anchored widgets are drawn
  EdgeInsets safeArea;                                // the phone's own, in widget units

  // The screen of a window of this size in points: the reference canvas fitted whole, centred;
  // `safePoints` is the phone's safe area in window points.
  static Screen ofWindow(float width, float height, EdgeInsets safePoints = {});
  Vec2 size() const { return max - min; }
  Rect whole() const { return {min, max}; }
  // The screen less the phone's safe area: the phone's screen the ads SDK places its views on.
  Rect safe() const { return safeArea.inside(whole()); }
  bool operator==(const Screen&) const = default;
};

// What the platform shows over the screen's edges besides the phone's safe area: an ad
// banner at its anchor. Installed as an engine service; the layout asks it every time.
class ScreenCovers {
 public:
  virtual ~ScreenCovers() = default;
  virtual EdgeInsets covered(const Screen& screen) const = 0;
};

// The screen's areas as the rule above gives them now.
struct ScreenLayout {
  Rect whole;
  Rect free;   // the safe area and the covers left out
  Rect inner;  // the reserved bands left out as well: panels go here
  float scale = 1.f;  // the screen's anchoredScale
};

class ScreenAnchor : public Component {
  SF_COMPONENT(ScreenAnchor)
 public:
  static void describe(TypeBuilder<Self>& t);

  Vec2 anchor{0.5f, 0.5f};  // 0,0 bottom left .. 1,1 top right of the free area
  Vec2 offset{0.f};         // from there, in units (grows with the widget's scale)
  bool scaleWithScreen = true;
  bool stretch = false;     // the widget's rectangle covers the whole screen, edges and all
  // While active, the band of the free area from its edge (the nearest of the anchor's) to the
  // widget's far side is left out of the inner area, so no panel covers it.
  bool reserve = false;
  // Held to the inner area instead (a panel), drawn smaller when it would not fit there, and
  // moved down below the widgets held to the top of the screen that it would cover.
  bool fit = false;
  float fitMargin = 24.f;   // units kept free around a fitted widget (grows with its scale)

  void onFirstActivated() override { apply(); }
  void onLateFrame() override { apply(); }
  void apply();
  void apply(const ScreenLayout& layout);

  // The band this widget reserves in `layout`'s free area, as insets of it (none when it
  // reserves nothing or is inactive).
  EdgeInsets reserved(const ScreenLayout& layout) const;

  // Places every active anchored widget for the current screen (the window calls it before
  // it hit-tests and draws).
  static void layout(const Engine& engine);
};

// Draws a widget k times its own size on the screen, whatever its parents' scale.
void setScreenScale(SceneObject& widget, float k);

// Keeps the layout a frame worked out, so the many widgets that ask for it each frame share
// one; installed with the game's services (without it every ask works it out again). The
// window's layout pass before it draws works it out afresh.
class ScreenLayoutCache {
 public:
  bool valid = false;
  uint64_t frame = 0;
  Screen screen;
  ScreenLayout layout;
};

// The screen service's current value (the reference canvas when there is no window).
Screen currentScreen(const Engine& engine);
// The areas of the current screen: its safe area, the covers service's edges and the bands
// the active reserving widgets hold.
ScreenLayout screenLayout(const Engine& engine);

}  // namespace sf
