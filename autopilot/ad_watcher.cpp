/*
 * Plays the part of a person dealing with simulated ads, one small step per tick. Each tick
 * answers a form, then looks after a full-screen ad, and looks for a rewarded-video button only
 * when neither is showing. Reactions are deadlines in real time, drawn once and kept until they
 * pass, while the gaps between offers count game time. Without the simulated ads service a tick
 * does nothing.
 */
#include "autopilot/ad_watcher.h"

#include "platform/ads/simulated.h"
#include "platform/data/registry.h"
#include "platform/engine/engine.h"
#include "platform/ui/pointer.h"
#include "platform/ui/screen.h"
#include "platform/ui/widgets.h"

namespace sf {

namespace {

constexpr double kLookForOffers = 5;  // game seconds between looks for a button that offers a video

// Widget space (y up) to the phone's screen (the screen less its safe area, pixels from the top left).
Vec2 toScreen(const Rect& phone, const ads::ScreenMetrics& m, Vec2 widget) {
  const Vec2 size = glm::max(phone.size(), Vec2(1e-3f));
  // The y axis is flipped as well as scaled: for a phone area 100 by 200 from the origin and a
  // screen of 1000 by 2000, the widget point (50, 150) lands at (500, 500).
  return {(widget.x - phone.min.x) * m.width / size.x, (phone.max.y - widget.y) * m.height / size.y};
}

}  // namespace

bool callsOperation(const Button& b, std::string_view operation) {
  bool calls = false;
  b.onClick.forEach([&](const std::function<void()>& fn) {
    // target() gives null for a handler that is not a BoundOp, so plain functions never count as a
    // match.
    if (const BoundOp* op = fn.target<BoundOp>(); op && op->op && op->op->name == operation) calls = true;
  });
  return calls;
}

AdWatcher::AdWatcher(Engine& engine, AdWatcherOptions options, uint64_t seed)
    : engine_(engine), options_(options), rng_(seed ^ 0x5EEDAD5ull) {}

// The observer captures `this`, so it must go before the object does.
AdWatcher::~AdWatcher() {
  if (observer_ >= 0) engine_.removeFrameObserver(observer_);
}

// A second call changes nothing: the first observer and its `when` stay.
void AdWatcher::attach(std::function<bool()> when) {
  if (observer_ < 0)
    observer_ = engine_.addFrameObserver([this, when = std::move(when)] {
      if (!when || when()) tick();
    });
}

ads::SimulatedAds* AdWatcher::sdk() const { return engine_.service<ads::SimulatedAds>(); }

double AdWatcher::realNow() const { return engine_.time().unscaledTime; }

double AdWatcher::reaction() { return rng_.range(options_.reactMin, options_.reactMax); }

bool AdWatcher::reachesGame(Vec2 widget) const {
  const ads::SimulatedAds* s = sdk();
  if (!s) return true;
  const Vec2 at = toScreen(currentScreen(engine_).safe(), s->screen(), widget);
  return s->hitTest(at.x, at.y) == ads::Hit::none;
}

// The point has to pass two tests: no ad over it, and the topmost widget there is the button or
// one of its children, such as a label.
bool AdWatcher::press(Button& button) {
  const RectTransform* rt = button.object().get<RectTransform>();
  if (!rt || !button.isInteractable()) return false;
  const Rect r = rt->screenRect();
  const Vec2 at = (r.min + r.max) * 0.5f;
  if (!reachesGame(at)) return false;
  PointerDispatcher tap(engine_);
  const SceneObject* hit = tap.hitTest(at);
  if (!hit || !(hit == &button.object() || button.object().isAncestorOf(hit))) return false;
  tap.press(at);
  tap.release(at);
  return true;
}

void AdWatcher::tick() {
  ads::SimulatedAds* s = sdk();
  if (!s) return;
  answerForm(*s);
  watchFullScreen(*s);
  if (options_.takeOffers && !s->fullScreen() && !s->form()) takeOffer();
}

void AdWatcher::answerForm(ads::SimulatedAds& s) {
  const ads::FormView* form = s.form();
  if (!form || !options_.answerConsent) {
    answerAt_.reset();
    return;
  }
  if (!answerAt_) answerAt_ = realNow() + reaction();
  if (realNow() < *answerAt_) return;
  // Consent on the consent form; the privacy options are left as they were.
  s.answerForm(form->kind == ads::FormKind::consent ? ads::FormAnswer::consent : ads::FormAnswer::close);
  answerAt_.reset();
}

void AdWatcher::watchFullScreen(ads::SimulatedAds& s) {
  const std::optional<ads::FullScreenView> v = s.fullScreen();
  if (!v) {
    adId_ = 0;
    closeAt_.reset();
    return;
  }
  if (v->adId != adId_) {
    adId_ = v->adId;
    ++shown_;
    rewardCounted_ = false;
    closeAt_.reset();
    // Decided once per ad. The draw is made only for rewarded videos, so other ads do not advance
    // the generator here.
    closeEarly_ = v->rewarded && rng_.unit() < options_.earlyCloseChance;
  }
  if (v->rewarded && v->rewardEarned && !rewardCounted_) {
    rewardCounted_ = true;
    ++rewards_;
  }
  // A rewarded video is watched to its reward, unless this one is cut short.
  const bool done = !v->rewarded || v->rewardEarned || closeEarly_;
  if (!v->closeAvailable || !done) return;
  if (!closeAt_) closeAt_ = realNow() + reaction();
  if (realNow() < *closeAt_) return;
  const ads::ScreenRect& b = v->closeButton;
  // A press that misses the close button leaves closeAt_ in the past, so the next tick tries
  // again.
  if (s.press(b.x + b.width * 0.5f, b.y + b.height * 0.5f) == ads::Hit::closeButton) {
    // `v` was copied before the press, so it still tells whether the reward had been earned by
    // then.
    if (v->rewarded && !v->rewardEarned) ++early_;
    closeAt_ = realNow() + 1e9;  // one press per ad
  }
}

void AdWatcher::takeOffer() {
  const double now = engine_.now();
  // lastOffer_ starts at 0, so with the default gap of 120 nothing is taken before game second
  // 120. A look at 120 that finds nothing is repeated at 125.
  if (now - lastOffer_ < options_.offerEvery || now < nextLook_) return;
  nextLook_ = now + kLookForOffers;
  for (SceneObject* o : engine_.allObjects()) {
    if (!o->activeInHierarchy()) continue;
    for (Button* b : o->getAll<Button>())
      if (b->isInteractable() && callsOperation(*b, "ShowRewardedAd") && press(*b)) {
        ++offers_;
        // Moved only by a press that landed: a covered button is tried again at the next look, not
        // after the full gap.
        lastOffer_ = now;
        return;
      }
  }
}

}  // namespace sf
