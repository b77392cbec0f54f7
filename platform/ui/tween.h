#pragma once
// Tweens run on scaled game time in onFrame. Progress is measured from the start time, so a
// tween whose object was switched off for a while shows the right state when it is back.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/engine/event.h"
#include "platform/engine/object.h"
#include "platform/engine/random.h"

namespace sf {

class Text;
class Slider;

// A number label's text going from one number to another. With scrambling, the digits of the
// new number appear from the left while the rest show random digits; the last text is exact.
class NumberTextTween : public Component {
  SF_COMPONENT(NumberTextTween)
 public:
  void start(Text& label, long long from, long long to, float duration, bool scramble = true);
  bool running() const { return running_; }
  void complete();
  void kill() { running_ = false; }
  void onFrame() override;

  // The text at progress p (0..1) for these numbers; random digits come from `digits`.
  static std::string textAt(long long from, long long to, float p, bool scramble, Random& digits);

 private:
  Handle<Text> label_;
  long long from_ = 0, to_ = 0;
  double start_ = 0;
  float duration_ = 0;
  bool scramble_ = true;
  bool running_ = false;
  Random digits_;
  uint64_t starts_ = 0;
};

// A slider's value going from one value to another, in whole steps when snapping.
class SliderTween : public Component {
  SF_COMPONENT(SliderTween)
 public:
  void start(Slider& slider, float from, float to, float duration, bool snap = true);
  bool running() const { return running_; }
  void complete();
  void kill() { running_ = false; }
  void onFrame() override;

 private:
  Handle<Slider> slider_;
  float from_ = 0, to_ = 0;
  double start_ = 0;
  float duration_ = 0;
  bool snap_ = true;
  bool running_ = false;
};

// Starts (or restarts) the tween on the label's / slider's own object.
NumberTextTween& tweenNumberText(Text& label, long long from, long long to, float duration, bool scramble = true);
SliderTween& tweenSlider(Slider& slider, float from, float to, float duration, bool snap = true);

enum class TweenKind { move, scale, fade };
SF_ENUM(TweenKind, move, scale, fade)
enum class Ease { linear, inQuad, outQuad, inOutQuad, outBack };
SF_ENUM(Ease, linear, inQuad, outQuad, inOutQuad, outBack)

float applyEase(Ease e, float t);

// A designer-configured tween of its object: local position (move), local scale (scale) or
// opacity (fade: x of from / to; a PanelGroup on the object, else its Image and Text colours).
class ObjectTween : public Component {
  SF_COMPONENT(ObjectTween)
 public:
  static void describe(TypeBuilder<Self>& t);

  TweenKind kind = TweenKind::move;
  Vec3 from{0.f};  // local position (metres; pixels for a widget), local scale, or opacity 0..1 in x
  Vec3 to{0.f};    // the same, at the end
  float duration = 1.f;  // seconds; 0 jumps to the end
  float delay = 0.f;     // seconds before it starts
  Ease ease = Ease::linear;
  bool playOnActivation = false;
  Event<> onComplete;

  void play();
  void stop() { running_ = false; }
  bool running() const { return running_; }
  // 0..1 through the tween (after the delay); 1 once complete.
  float progress() const { return progress_; }

  void onActivated() override;
  void onFrame() override;

 private:
  void apply(float t);
  double start_ = 0;
  bool running_ = false;
  float progress_ = 0;
};

}  // namespace sf
