#pragma once
// Widget state on scene objects; drawing reads it. Widget space is in pixels with the origin
// at the bottom left of the screen and y up. A widget's place is its object's position (so a
// widget's local position is its position within the parent widget); RectTransform adds the
// size and the pivot.
#include <functional>
#include <string>
#include <vector>

#include "platform/engine/event.h"
#include "platform/engine/object.h"
#include "platform/ui/pointer.h"
#include "platform/ui/screen.h"  // Rect

namespace sf {

using Colour = Vec4;  // r, g, b, a in 0..1

class RectTransform : public Component {
  SF_COMPONENT(RectTransform)
 public:
  static void describe(TypeBuilder<Self>& t);

  Vec2 size{100.f, 100.f};  // pixels, before the parents' scale
  Vec2 pivot{0.5f, 0.5f};  // 0,0 bottom left .. 1,1 top right

  Vec2 anchoredPosition() const;
  void setAnchoredPosition(Vec2 p);
  void setWidth(float w) { size.x = w; }
  void setHeight(float h) { size.y = h; }
  // The rectangle on screen, scale of the parents included.
  Rect screenRect() const;
};

enum class TextAlignment { left, center, right };
SF_ENUM(TextAlignment, left, center, right)

class Text : public Component {
  SF_COMPONENT(Text)
 public:
  static void describe(TypeBuilder<Self>& t);

  std::string text;
  Colour color{1.f, 1.f, 1.f, 1.f};
  int fontSize = 24;  // pixels
  bool richText = false;
  bool raycastTarget = false;
  TextAlignment alignment = TextAlignment::center;  // within its rectangle; always centred up and down
  Colour outlineColor{0.f, 0.f, 0.f, 0.f};           // a rim around the letters; alpha 0: none
  // A line too long for its rectangle breaks at a space onto up to this many lines where the
  // rectangle is tall enough for them, and is drawn smaller when it still does not fit.
  int maxLines = 1;
};

class Image : public Component {
  SF_COMPONENT(Image)
 public:
  static void describe(TypeBuilder<Self>& t);

  std::string sprite;  // picture name; "" draws a plain rectangle of `color`
  Colour color{1.f, 1.f, 1.f, 1.f};
  float fillAmount = 1.f;  // 0..1
  bool raycastTarget = true;

  void setFillAmount(float f);
};

// Opacity and interactivity of a panel and everything below it.
class PanelGroup : public Component {
  SF_COMPONENT(PanelGroup)
 public:
  static void describe(TypeBuilder<Self>& t);

  float alpha = 1.f;  // 0..1
  bool interactable = true;
  bool blocksPointer = true;
  bool ignoreParentGroups = false;

  // Alpha through the groups above (each multiplies).
  static float effectiveAlpha(const SceneObject& o);
  // False when a group on the way up is not interactable.
  static bool interactableAt(const SceneObject& o);
  // False when a group on the way up lets the pointer through.
  static bool pointerBlockedAt(const SceneObject& o);
};

// A value in a range, shown as a bar from left (minValue) to right (maxValue). A press on it
// and a drag from there set the value from where the pointer is along its RectTransform.
class Slider : public Component, public PointerHandler {
  SF_COMPONENT(Slider)
 public:
  static void describe(TypeBuilder<Self>& t);

  float minValue = 0.f;  // the value at the left end
  float maxValue = 1.f;  // the value at the right end
  float value = 0.f;     // between minValue and maxValue
  bool wholeNumbers = false;
  bool interactable = true;
  Event<float> onValueChanged;  // each handler gets the new value
  Colour fillColor{0.3f, 0.8f, 0.35f, 1.f};
  Colour backColor{0.1f, 0.1f, 0.1f, 0.6f};

  // Clamps to the range (and rounds when wholeNumbers); handlers run when the value changes.
  void setValue(float v);
  void setValueWithoutNotify(float v);
  float normalizedValue() const;
  float clampValue(float v) const;
  // Active, enabled, interactable, and no panel group above says otherwise.
  bool isInteractable() const;
  // The value the pointer at this widget-space position stands for.
  float valueAt(Vec2 position) const;

  void onPointerDown(const PointerEvent& e) override;
  void onDrag(const PointerEvent& e) override;

 private:
  void follow(const PointerEvent& e);
};

// Marks its object and everything below it as widgets in the 3D world rather than on the
// screen: each is drawn in its own object's plane (x right, y up, seen from -z), sized in units
// of which `pixelsPerMetre` make a metre. A widget object with no RectTransform and no canvas
// above it is in the world as well, at 100 units a metre. The pointer does not reach them.
class WorldCanvas : public Component {
  SF_COMPONENT(WorldCanvas)
 public:
  static void describe(TypeBuilder<Self>& t);
  WorldCanvas() { noFrameHooks(); }  // read by the window and the pointer

  float pixelsPerMetre = 100.f;

  // The enabled canvas at or above the object, or null.
  static const WorldCanvas* above(const SceneObject& o);
};

class Button : public Component {
  SF_COMPONENT(Button)
 public:
  static void describe(TypeBuilder<Self>& t);

  Event<> onClick;
  bool interactable = true;

  // Active, enabled, interactable, and no panel group above says otherwise.
  bool isInteractable() const;
  // Runs the click handlers when interactable; returns whether it did.
  bool click();
  void removeAllListeners() { onClick.clear(); }
};

}  // namespace sf
