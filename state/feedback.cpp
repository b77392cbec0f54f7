/*
 * Turns cash movements and openings into rising texts, flying bills and particle bursts. The
 * feedback:: functions look up the current component and do nothing when there is none or it is
 * inactive or disabled. Collected cash shows at once, while paid steps only add to a sum kept per
 * pad, which onFrame later shows as one text.
 */
#include "state/feedback.h"

#include <algorithm>

#include "platform/data/registry.h"
#include "platform/engine/engine.h"
#include "platform/engine/format.h"
#include "platform/services/particles.h"
#include "platform/ui/popups.h"

namespace sf {

SF_REGISTER_TYPE(FeedbackEffects);

void FeedbackEffects::describe(TypeBuilder<FeedbackEffects>& t) {
  t.fields(SF_MEMBERS(wallet, billSprite, billSize, flySeconds, gainColor, spendColor, textSize, textSeconds, textRise,
                      textHeight, paidHeight, textSpread, paidEvery, padBurst, shopBurst, tutorialBurst))
      .field(SF_MEMBER(billSize)).unit("canvas units").min(0)
      .field(SF_MEMBER(flySeconds)).unit("seconds").above(0)
      .field(SF_MEMBER(gainColor)).range(0, 1)
      .field(SF_MEMBER(spendColor)).range(0, 1)
      .field(SF_MEMBER(textSize)).unit("canvas units").min(0)
      .field(SF_MEMBER(textSeconds)).unit("seconds").above(0)
      .field(SF_MEMBER(textRise)).unit("metres a second")
      .field(SF_MEMBER(textHeight)).unit("metres")
      .field(SF_MEMBER(paidHeight)).unit("metres")
      .field(SF_MEMBER(textSpread)).unit("metres").min(0)
      .field(SF_MEMBER(paidEvery)).unit("seconds").above(0);
}

namespace {
Handle<FeedbackEffects>& current() {
  static Handle<FeedbackEffects> h;
  return h;
}
}  // namespace

FeedbackEffects::~FeedbackEffects() { leave(); }

void FeedbackEffects::onCreated() { current() = this; }

void FeedbackEffects::onDestroyed() { leave(); }

// Resets the shared handle only while it still points here, so the late end of an older component
// does not switch off a newer one. A second call, from the destructor after onDestroyed, changes
// nothing.
void FeedbackEffects::leave() {
  if (current().get() == this) current().reset();
}

void FeedbackEffects::rise(const Vec3& at, float height, const std::string& text, const Vec4& color) {
  Popups* p = engine().service<Popups>();
  if (!p) return;
  // One left, one in the middle, one right: a quick run of them does not pile up.
  const float aside = float(risen_++ % 3 - 1) * textSpread;
  p->show({.at = at + Vec3(aside, height, 0.f), .text = text, .color = color, .size = textSize, .rise = textRise,
           .seconds = textSeconds});
}

void FeedbackEffects::collected(const Vec3& at, int amount, bool bill) {
  rise(at, textHeight, "+" + formatN0(amount), gainColor);
  Popups* p = engine().service<Popups>();
  if (!bill || !p || !wallet) return;
  p->fly({.from = at, .to = wallet, .sprite = billSprite, .size = billSize, .seconds = flySeconds});
}

void FeedbackEffects::paid(const SceneObject& into, const Vec3& at, int amount) {
  const double now = engine().now();
  // The address is only a key and is not followed later, so the pad may go away while its sum
  // waits.
  Paying& p = paying_[&into];
  if (p.amount == 0) p.since = now;
  p.at = at;
  p.amount += amount;
  p.last = now;
}

void FeedbackEffects::onFrame() {
  // A pad takes cash every frame: what it took over a moment shows as one number, and the rest
  // as soon as the player steps off.
  const double now = engine().now();
  // However small paidEvery is, a pad that keeps paying shows its texts at least 0.05 s apart.
  const float every = std::max(paidEvery, 0.05f);
  for (auto it = paying_.begin(); it != paying_.end();) {
    Paying& p = it->second;
    // With paidEvery at 0.3, twenty steps of 50 within that time show as one "-1,000"; once 0.1 s
    // pass without a step, the remainder shows without waiting for the period to fill.
    const bool stopped = now - p.last > 0.1;
    if (p.amount > 0 && (now - p.since >= every || stopped)) {
      rise(p.at, paidHeight, "-" + formatN0(p.amount), spendColor);
      p.amount = 0;
      p.since = now;
    }
    // Erasing already yields the next entry, hence no increment in the loop header. A pad still
    // paying keeps its entry at a zero sum.
    it = stopped && p.amount == 0 ? paying_.erase(it) : std::next(it);
  }
}

void FeedbackEffects::opened(Opening what, const Vec3& at) {
  ParticleEffect* fx = what == Opening::pad ? padBurst.get() : what == Opening::shop ? shopBurst.get() : tutorialBurst.get();
  if (!fx) return;
  fx->object().setPosition(at);
  if (!fx->object().activeSelf()) fx->object().setActive(true);
  fx->stop();  // a burst still going starts again here
  fx->play();
}

namespace feedback {
FeedbackEffects* instance() {
  FeedbackEffects* f = current().get();
  return f && f->isActiveAndEnabled() ? f : nullptr;
}
void collected(const Vec3& at, int amount, bool bill) {
  if (FeedbackEffects* f = instance()) f->collected(at, amount, bill);
}
void paid(const SceneObject& into, const Vec3& at, int amount) {
  if (FeedbackEffects* f = instance()) f->paid(into, at, amount);
}
void opened(Opening what, const Vec3& at) {
  if (FeedbackEffects* f = instance()) f->opened(what, at);
}
}  // namespace feedback

}  // namespace sf
