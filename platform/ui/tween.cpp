/*
 * Animates number labels, sliders and whole objects over engine time. A tween notes its start
 * time, and onFrame turns the time since then into a progress from 0 to 1 and writes the matching
 * value, so a long frame skips steps but does not delay the end. Progress 1 writes the exact end
 * value and stops the run. Label and slider tweens start through the free functions, object tweens
 * through play or on activation.
 */
#include "platform/ui/tween.h"

#include <algorithm>
#include <cmath>

#include "platform/data/registry.h"
#include "platform/engine/engine.h"
#include "platform/ui/widgets.h"

namespace sf {

SF_REGISTER_TYPE(ObjectTween);

void ObjectTween::describe(TypeBuilder<ObjectTween>& t) {
  t.fields(SF_MEMBERS(kind, from, to, duration, delay, ease, playOnActivation, onComplete))
      .ops(SF_MEMBERS(play, stop));
}

namespace {


float progressOf(double start, float duration, double now) {
  // Written as a negated comparison so that NaN, like zero or less, counts as finished.
  if (!(duration > 0)) return 1.f;
  return float(std::clamp((now - start) / double(duration), 0.0, 1.0));
}

}  // namespace

// ------------------------------------------------------------ number label

std::string NumberTextTween::textAt(long long from, long long to, float p, bool scramble, Random& digits) {
  // Made straight from the integer: the double arithmetic below would round values beyond 2^53.
  if (p >= 1.f) return std::to_string(to);
  p = std::max(p, 0.f);
  if (!scramble) {
    const double v = double(from) + (double(to) - double(from)) * double(p);
    return std::to_string(std::llround(v));
  }
  const std::string a = std::to_string(from), b = std::to_string(to);
  // The length moves from one number's to the other's while the final digits appear from the left.
  // From 5 to 1200 at p = 0.5 the length is lround(2.5) = 3 and two digits are settled, giving
  // "12" and one random digit.
  const size_t len = size_t(std::lround(double(a.size()) + (double(b.size()) - double(a.size())) * p));
  const size_t shown = std::min(len, size_t(std::floor(double(b.size()) * p)));
  std::string out = b.substr(0, shown);
  while (out.size() < len) out += char('0' + digits.range(0, 10));
  return out;
}

void NumberTextTween::start(Text& label, long long from, long long to, float duration, bool scramble) {
  label_ = &label;
  from_ = from;
  to_ = to;
  duration_ = std::isfinite(duration) ? std::max(duration, 0.f) : 0.f;
  scramble_ = scramble;
  start_ = engine().now();
  // Scramble digits come from a generator of the tween's own (the game's random sequence must
  // not depend on what the screen shows), seeded from the label and how often it ran, so that a
  // run repeats whatever ran before it in the same process.
  digits_.setSeed(0x5eedull ^ (uint64_t(object().id()) << 32) ^ ++starts_);
  // Set before complete(), which does nothing unless a run is going; a zero duration then finishes
  // inside start.
  running_ = true;
  if (duration_ <= 0) complete();
}

void NumberTextTween::complete() {
  if (!running_) return;
  running_ = false;
  if (label_) label_->text = std::to_string(to_);
}

void NumberTextTween::onFrame() {
  if (!running_ || !label_) return;
  const float p = progressOf(start_, duration_, engine().now());
  if (p >= 1.f) return complete();
  label_->text = textAt(from_, to_, p, scramble_, digits_);
}

// Reuses the tween already on the label's object, so a second call replaces the run in progress
// instead of leaving two to write the same text.
NumberTextTween& tweenNumberText(Text& label, long long from, long long to, float duration, bool scramble) {
  NumberTextTween* t = label.object().get<NumberTextTween>();
  if (!t) t = label.object().add<NumberTextTween>();
  t->start(label, from, to, duration, scramble);
  return *t;
}

// ------------------------------------------------------------ slider

void SliderTween::start(Slider& slider, float from, float to, float duration, bool snap) {
  slider_ = &slider;
  from_ = from;
  to_ = to;
  duration_ = std::isfinite(duration) ? std::max(duration, 0.f) : 0.f;
  snap_ = snap;
  start_ = engine().now();
  running_ = true;
  // The slider jumps to the start value now, without waiting for the next frame.
  slider.setValue(snap ? std::round(from) : from);
  if (duration_ <= 0) complete();
}

void SliderTween::complete() {
  if (!running_) return;
  running_ = false;
  if (slider_) slider_->setValue(to_);
}

void SliderTween::onFrame() {
  if (!running_ || !slider_) return;
  const float p = progressOf(start_, duration_, engine().now());
  if (p >= 1.f) return complete();
  const float v = from_ + (to_ - from_) * p;
  slider_->setValue(snap_ ? std::round(v) : v);
}

SliderTween& tweenSlider(Slider& slider, float from, float to, float duration, bool snap) {
  SliderTween* t = slider.object().get<SliderTween>();
  if (!t) t = slider.object().add<SliderTween>();
  t->start(slider, from, to, duration, snap);
  return *t;
}

// ------------------------------------------------------------ object tween

float applyEase(Ease e, float t) {
  t = std::clamp(t, 0.f, 1.f);
  switch (e) {
    case Ease::linear: return t;
    case Ease::inQuad: return t * t;
    case Ease::outQuad: return t * (2.f - t);
    case Ease::inOutQuad: return t < 0.5f ? 2.f * t * t : -1.f + (4.f - 2.f * t) * t;
    // Overshoots and comes back: t = 0.5 gives about 1.088, so a value can pass its target before
    // the end.
    case Ease::outBack: {
      const float c1 = 1.70158f, c3 = c1 + 1.f, u = t - 1.f;
      return 1.f + c3 * u * u * u + c1 * u * u;
    }
  }
  return t;
}

void ObjectTween::play() {
  // A delay puts the start in the future; until then onFrame returns early and the object keeps
  // its current value rather than taking the from value.
  start_ = engine().now() + std::max(0.f, std::isfinite(delay) ? delay : 0.f);
  running_ = true;
  progress_ = 0;
}

void ObjectTween::onActivated() {
  if (playOnActivation) play();
}

void ObjectTween::apply(float t) {
  const float e = t >= 1.f ? 1.f : applyEase(ease, t);
  const Vec3 v = t >= 1.f ? to : from + (to - from) * e;  // the end value is exact
  SceneObject& o = object();
  switch (kind) {
    case TweenKind::move: o.setLocalPosition(v); break;
    case TweenKind::scale: o.setLocalScale(v); break;
    case TweenKind::fade: {
      // Only x carries the alpha, clamped because outBack goes past the end value.
      const float a = std::clamp(v.x, 0.f, 1.f);
      if (auto* g = o.get<PanelGroup>()) {
        g->alpha = a;
      } else {
        for (auto* img : o.getAll<Image>()) img->color.a = a;
        for (auto* txt : o.getAll<Text>()) txt->color.a = a;
      }
      break;
    }
  }
}

void ObjectTween::onFrame() {
  if (!running_) return;
  const double now = engine().now();
  if (now < start_) return;
  progress_ = progressOf(start_, duration, now);
  apply(progress_);
  if (progress_ >= 1.f) {
    // Cleared before the callbacks run, so one that calls play() again starts a new run that is
    // not switched off afterwards.
    running_ = false;
    onComplete.raise();
  }
}

}  // namespace sf
