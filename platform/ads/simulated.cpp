/*
 * Plays the part of an ads SDK on a queue of timed callbacks. Requests, consent steps and screen
 * events put their answers in the queue with post, and pump delivers the due ones in order, so an
 * answer does not arrive inside the call that asked for it. Load outcomes come from a seeded
 * generator unless a script or a setting forces them. The form, the full-screen ad and the app
 * state are shared, and shows and presses check them before acting. Nothing is delivered unless
 * pump runs, which installSimulatedAds arranges for each frame.
 */
#include "platform/ads/simulated.h"

// Index
//   seeds and words     the generator of its own, test units, format names
//   pump                callbacks delivered at the observer point of a later frame
//   initialisation      adapters, options, retries
//   consent             the information update, the form, privacy options, reset
//   loads               what a request comes to (fill, latency, failure) and its delivery
//   full-screen ads     show, close, tap, destroy
//   banner views        load, impressions, refresh, show, hide, destroy, tap
//   the screen          presses on what is on top; the app's state and its listeners

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "platform/engine/engine.h"
#include "platform/services/input_recorder.h"

namespace sf::ads {

namespace {

// Slack in seconds for comparing clock times and sums of frame times, so that rounding does not
// push an event that is due now into the next frame.
constexpr double kTimeEps = 1e-9;

// The close button: a square in the top right corner, in density-independent units.
constexpr float kCloseSize = 40.f;
constexpr float kCloseMargin = 12.f;

uint64_t mixSeed(uint64_t seed) {
  // A stream of its own: the same seed as the game's generator, but none of its draws.
  uint64_t z = seed + 0xA5D5C0FFEE123457ull;
  z = (z ^ (z >> 33)) * 0xFF51AFD7ED558CCDull;
  z = (z ^ (z >> 33)) * 0xC4CEB9FE1A85EC53ull;
  return z ^ (z >> 33);
}

AdError error(ErrorCode code, std::string message) { return AdError{code, std::move(message)}; }

bool isTestUnit(const std::string& unit) {
  for (Format f : {Format::banner, Format::interstitial, Format::rewarded, Format::appOpen})
    if (unit == testAdUnitId(f)) return true;
  return false;
}

const char* formatWords(Format f) {
  switch (f) {
    case Format::banner: return "banner";
    case Format::mediumRectangle: return "medium rectangle";
    case Format::interstitial: return "interstitial";
    case Format::rewarded: return "rewarded";
    case Format::appOpen: break;
  }
  return "app open";
}

}  // namespace

SimulatedAds::SimulatedAds(Engine& engine, AdsSettings settings, uint64_t seed, const DataFolder* folder)
    : engine_(engine),
      settings_(std::move(settings)),
      rng_(mixSeed(seed)),
      consent_(folder ? ConsentStore(*folder) : ConsentStore()),
      self_(std::make_shared<AdsSdk*>(this)) {}

SimulatedAds::~SimulatedAds() = default;

double SimulatedAds::now() const { return engine_.time().unscaledTime; }

// The frame number bars delivery in the current frame even at delay 0: posted in frame 10, fn runs
// in frame 11's pump at the earliest, so callers finish before their callbacks start. A negative
// delay counts as 0.
void SimulatedAds::post(double delay, std::function<void()> fn) {
  queue_.push_back({now() + std::max(0.0, delay), engine_.time().frame + 1, ++seq_, std::move(fn)});
}

// Eligible in the current frame, unlike post. pump calls it ahead of its delivery loop, so the
// reward goes out in the same pass.
void SimulatedAds::postInPump(std::function<void()> fn) {
  queue_.push_back({now(), engine_.time().frame, ++seq_, std::move(fn)});
}

HandleCounts SimulatedAds::handles() const {
  HandleCounts all;
  for (const HandleCounts& c : counts_) {
    all.created += c.created;
    all.destroyed += c.destroyed;
  }
  return all;
}

// ---------------------------------------------------------------- pump

void SimulatedAds::pump() {
  RecordedInput inside(engine_);  // what the callbacks do to the screen is no user's doing
  const double t = now();
  const uint64_t frame = engine_.time().frame;
  // A negative lastPump_ marks that no pump has run yet; the first one then counts no elapsed time
  // rather than the whole clock reading.
  const double dt = lastPump_ < 0 ? 0.0 : std::max(0.0, t - lastPump_);
  lastPump_ = t;

  // The video runs while it is seen: not before it opened, not while the user is away.
  if (screen_ && screen_->state == OnScreen::open && appState_ == AppState::foreground) {
    // watched grows for every full-screen format, as the close button depends on it too. With the
    // default 15 s video and 5 s close delay, a user can close from 5 s on but earns the reward
    // only at 15 s. An ad that opens in the loop below starts counting in the next pump.
    screen_->watched += dt;
    auto* rewarded = dynamic_cast<RewardedAd*>(screen_->ad.get());
    if (rewarded && !screen_->rewardGiven && screen_->watched + kTimeEps >= settings_.videoLength) {
      screen_->rewardGiven = true;
      if (screen_->onReward)
        postInPump([cb = screen_->onReward, reward = rewarded->reward()] { cb(reward); });
    }
  }

  // Due events in order of their time, then of their posting; what they post waits for a later pump.
  for (;;) {
    // The search starts over after each callback, because callbacks post into the queue. An event
    // due at 1.0 runs before one due at 1.2 even if it was posted later.
    auto best = queue_.end();
    for (auto it = queue_.begin(); it != queue_.end(); ++it) {
      if (it->fromFrame > frame || it->due > t + kTimeEps) continue;
      if (best == queue_.end() || it->due < best->due || (it->due == best->due && it->seq < best->seq)) best = it;
    }
    if (best == queue_.end()) break;
    // Taken out and erased before the call: fn may post, which can move the queue's elements and
    // would leave best dangling.
    auto fn = std::move(best->fn);
    queue_.erase(best);
    if (fn) fn();
  }
}

// ---------------------------------------------------------------- initialisation

InitStatus SimulatedAds::initStatus() const {
  InitStatus status;
  for (const AdapterSettings& a : settings_.adapters) {
    AdapterStatus st;
    st.state = a.ready ? AdapterState::ready : AdapterState::notReady;
    st.description = a.ready ? "Ready." : "The adapter is not ready: it has no configuration.";
    st.latency = a.ready ? settings_.initLatency : 0;
    status.adapters[a.name] = st;
  }
  return status;
}

// Calls made during a run join its waiters and share one result. Calls after a success get the
// status from a later pump without a new initialisation.
void SimulatedAds::initialize(InitCallback done) {
  switch (init_) {
    case Init::done:
      post(0, [done, status = initStatus()] {
        if (done) done(status);
      });
      return;
    case Init::running:
      initWaiters_.push_back(std::move(done));
      return;
    case Init::none:
      break;
  }
  init_ = Init::running;
  initWaiters_.push_back(std::move(done));
  initDoneAt_ = now() + settings_.initLatency;
  post(settings_.initLatency, [this, fails = settings_.initFails] { finishInit(fails); });
}

void SimulatedAds::finishInit(bool fails) {
  // List and state are settled before any callback runs, so a callback that calls initialize again
  // after a failure starts a fresh run and is not added to the list being walked.
  std::vector<InitCallback> waiters = std::move(initWaiters_);
  initWaiters_.clear();
  init_ = fails ? Init::none : Init::done;  // after a failure a later call starts over
  const std::optional<InitStatus> status = fails ? std::nullopt : std::optional<InitStatus>(initStatus());
  for (auto& w : waiters)
    if (w) w(status);
}

// ---------------------------------------------------------------- consent

bool SimulatedAds::canRequestAds() const {
  const ConsentStatus s = consent_.status();
  return s == ConsentStatus::obtained || s == ConsentStatus::notRequired;
}

void SimulatedAds::requestConsentInfoUpdate(ConsentCallback done) {
  post(settings_.consentLatency, [this, done, fails = settings_.consentUpdateFails, region = settings_.region] {
    if (fails) {
      if (done) done(error(ErrorCode::consentUpdateFailed, "Consent information update failed: the consent server could not be reached."));
      return;
    }
    consentUpdated_ = true;
    if (region == Region::eea) {
      privacy_ = PrivacyOptions::required;
      // A choice already made survives a new update, so the user is not asked again; any other
      // status becomes required.
      if (consent_.status() != ConsentStatus::obtained) consent_.set(ConsentStatus::required, ConsentChoice::none);
    } else {
      privacy_ = PrivacyOptions::notRequired;
      consent_.set(ConsentStatus::notRequired, ConsentChoice::none);
    }
    if (done) done(std::nullopt);
  });
}

void SimulatedAds::loadAndShowConsentFormIfRequired(ConsentCallback done) {
  if (!consentUpdated_) {
    post(0, [done] {
      if (done) done(error(ErrorCode::formUnavailable, "The consent information has not been updated."));
    });
    return;
  }
  if (consent_.status() != ConsentStatus::required) {
    post(0, [done] {
      if (done) done(std::nullopt);
    });
    return;
  }
  openForm(FormKind::consent, std::move(done));
}

// Stops at an update error without trying the form. With the default latencies a form that is
// needed appears no sooner than 0.8 + 0.4 = 1.2 s after the call, plus the wait for the next pump
// at each step.
void SimulatedAds::gatherConsent(ConsentCallback done) {
  requestConsentInfoUpdate([this, done](const std::optional<AdError>& err) {
    if (err) {
      if (done) done(err);
      return;
    }
    loadAndShowConsentFormIfRequired(done);
  });
}

void SimulatedAds::showPrivacyOptionsForm(ConsentCallback done) {
  if (privacy_ != PrivacyOptions::required) {
    AdError e = privacy_ == PrivacyOptions::unknown
                    ? error(ErrorCode::formUnavailable, "The consent information has not been updated.")
                    : error(ErrorCode::privacyOptionsNotRequired, "Privacy options are not required in this region.");
    post(0, [done, e] {
      if (done) done(e);
    });
    return;
  }
  openForm(FormKind::privacyOptions, std::move(done));
}

void SimulatedAds::resetConsent() {
  consent_.reset();
  consentUpdated_ = false;
  privacy_ = PrivacyOptions::unknown;
}

// openForm stores this view when the form appears, so its text does not change while it is up.
// Only the privacy form gets a close button; the consent form ends by a choice, since answerForm
// refuses an answer that has no button.
FormView SimulatedAds::formView(FormKind kind) const {
  FormView v;
  v.kind = kind;
  v.title = kind == FormKind::consent ? settings_.consentTitle : "Privacy options";
  v.text = settings_.consentText;
  if (kind == FormKind::privacyOptions) {
    const ConsentChoice c = consent_.choice();
    v.text += c == ConsentChoice::consent        ? "\n\nYou have given your consent."
              : c == ConsentChoice::doNotConsent ? "\n\nYou have not given your consent."
                                                 : "";
  }
  v.buttons = {{FormAnswer::consent, "Consent"}, {FormAnswer::doNotConsent, "Do not consent"}};
  if (kind == FormKind::privacyOptions) v.buttons.push_back({FormAnswer::close, "Close"});
  return v;
}

void SimulatedAds::openForm(FormKind kind, ConsentCallback done) {
  std::optional<AdError> refused;
  // formLoading_ covers the time between the request and the form's appearance; without it, two
  // requests in that gap would both open a form.
  if (form_ || formLoading_)
    refused = error(ErrorCode::formOnScreen, "A consent form is already on screen.");
  else if (screen_)
    refused = error(ErrorCode::formOnScreen, "A full-screen ad is on screen.");
  if (refused) {
    post(0, [done, e = *refused] {
      if (done) done(e);
    });
    return;
  }
  formLoading_ = true;
  post(settings_.formLatency, [this, kind, done, fails = kind == FormKind::consent && settings_.formFails] {
    formLoading_ = false;
    if (fails) {
      if (done) done(error(ErrorCode::formUnavailable, "The consent form could not be loaded."));
      return;
    }
    form_ = OpenForm{formView(kind), done};
  });
}

bool SimulatedAds::answerForm(FormAnswer answer) {
  RecordedInput told(engine_, {.kind = InputEvent::Kind::adAnswer, .code = int(answer)});
  if (!form_) return false;
  // buttons refers into form_, so it must not be used after the reset below. An answer without a
  // button, such as close on the consent form, changes nothing.
  const auto& buttons = form_->view.buttons;
  if (std::none_of(buttons.begin(), buttons.end(), [&](const FormView::Button& b) { return b.answer == answer; }))
    return false;
  if (answer == FormAnswer::consent) consent_.set(ConsentStatus::obtained, ConsentChoice::consent);
  if (answer == FormAnswer::doNotConsent) consent_.set(ConsentStatus::obtained, ConsentChoice::doNotConsent);
  ConsentCallback done = std::move(form_->done);
  form_.reset();
  post(0, [done] {
    if (done) done(std::nullopt);
  });
  return true;
}

// ---------------------------------------------------------------- loads

void SimulatedAds::scriptLoad(const std::string& adUnitId, LoadScript script) { scripts_[adUnitId].push_back(script); }

SimulatedAds::Outcome SimulatedAds::decide(Format format, const std::string& unit) {
  const FormatSettings& fs = settings_.of(format);
  // The same draws for every request, so one outcome never shifts the next.
  const double uJitter = rng_.unit(), uNetwork = rng_.unit(), uFill = rng_.unit(), uValue = rng_.unit();
  Outcome o;
  // The draw becomes a factor around 1: for an interstitial of 1.5 s and a jitter of 0.25, a draw
  // of 0 gives 1.125 s, 0.5 gives 1.5 s, and draws near 1 approach 1.875 s.
  o.latency = fs.latency * (1.0 + settings_.latencyJitter * (2.0 * uJitter - 1.0));
  // With 6000 micros, a draw of 0.25 pays 6000 * 0.75 = 4500.
  o.valueMicros = int64_t(std::llround(fs.valueMicros * (0.5 + uValue)));
  ForcedLoad kind = settings_.force;
  // Scripts for a unit are used up one per request, oldest first. A scripted outcome beats the
  // force setting, and a scripted latency replaces the jittered one. An outcome of off leaves the
  // result to the setting or the draws.
  if (auto it = scripts_.find(unit); it != scripts_.end() && !it->second.empty()) {
    const LoadScript s = it->second.front();
    it->second.erase(it->second.begin());
    if (it->second.empty()) scripts_.erase(it);
    if (s.latency) o.latency = std::max(0.f, *s.latency);
    if (s.outcome != ForcedLoad::off) kind = s.outcome;
  }
  // Id checks and draws decide only when nothing is forced. With network errors at 0.02 and fill
  // at 0.85, about 0.02 of the requests fail, 0.98 * 0.85 = 0.833 get an ad and 0.147 get no fill.
  // A test unit asked for its own format is filled whatever was drawn.
  if (kind == ForcedLoad::off) {
    const bool test = isTestUnit(unit);
    if (!wellFormedAdUnitId(unit))
      kind = ForcedLoad::invalidAdUnitId;
    else if (test && unit != testAdUnitId(format)) {
      // Returns early so that the switch below does not replace the message. The kind still makes
      // failureAtAnswer treat it as a refused id.
      o.kind = ForcedLoad::invalidAdUnitId;
      o.error = error(ErrorCode::invalidRequest,
                      fmt::format("Ad unit \"{}\" does not serve {} ads.", unit, formatWords(format)));
      return o;
    } else if (test)
      kind = ForcedLoad::fill;
    else if (uNetwork < settings_.networkErrors)
      kind = ForcedLoad::networkError;
    else
      kind = uFill < fs.fill ? ForcedLoad::fill : ForcedLoad::noFill;
  }
  o.kind = kind;
  switch (kind) {
    case ForcedLoad::noFill:
      o.error = error(ErrorCode::noFill, "No fill: the network had no ad for this request.");
      break;
    case ForcedLoad::networkError:
      o.error = error(ErrorCode::networkError, "Network error: the ad request timed out.");
      break;
    case ForcedLoad::invalidAdUnitId:
      o.error = error(ErrorCode::invalidAdUnitId, fmt::format("Invalid ad unit id \"{}\".", unit));
      break;
    default:
      break;
  }
  return o;
}

// Latency counts from the end of a running initialisation: with 0.3 s of it left and a latency of
// 1.5 s, the answer comes in 1.8 s. max covers the moment when initDoneAt_ has passed but
// finishInit has not been pumped yet.
double SimulatedAds::answerDelay(double latency) const {
  const double start = init_ == Init::running ? std::max(initDoneAt_, now()) : now();
  return start - now() + latency;
}

// Looks at init_ when the answer is due, not at the request, so a load asked for during
// initialisation can still succeed. neither yields no error either, so callers must test for it
// first or they would take it for a fill.
std::optional<AdError> SimulatedAds::failureAtAnswer(const Outcome& o) const {
  if (o.kind == ForcedLoad::neither) return std::nullopt;
  if (o.kind == ForcedLoad::invalidAdUnitId) return o.error;  // refused before anything else
  if (init_ != Init::done) return error(ErrorCode::internalError, "The SDK is not initialised.");
  return o.error;
}

ResponseInfo SimulatedAds::responseFor(uint64_t id, const std::string& unit, double latency) const {
  ResponseInfo r;
  r.responseId = fmt::format("sim-{:06}", id);
  r.adapter = settings_.adapters.empty() ? "SimNetwork" : settings_.adapters.front().name;
  for (const AdapterSettings& a : settings_.adapters)
    if (a.ready) {
      r.adapter = a.name;
      break;
    }
  r.adUnitId = unit;
  r.latency = latency;
  return r;
}

// The outcome is drawn at the request, so results depend on the order of requests and not on the
// order of answers. For neither, done gets no ad and no error.
template <class Ad>
void SimulatedAds::loadFullScreen(Format format, const std::string& unit, LoadCallback<Ad> done) {
  const Outcome o = decide(format, unit);
  post(answerDelay(o.latency), [this, format, unit, o, done] {
    if (o.kind == ForcedLoad::neither) {
      if (done) done(nullptr, std::nullopt);
      return;
    }
    if (std::optional<AdError> e = failureAtAnswer(o)) {
      if (done) done(nullptr, e);
      return;
    }
    auto ad = std::make_shared<Ad>();
    ad->sdk_ = self_;
    ad->format_ = format;
    ad->unit_ = unit;
    ad->id_ = ++lastId_;
    ad->response_ = responseFor(ad->id_, unit, o.latency);
    ad->value_ = {o.valueMicros, settings_.currency};
    if constexpr (std::is_same_v<Ad, RewardedAd>) ad->reward_ = {settings_.rewardAmount, settings_.rewardType};
    ++counts_[int(format)].created;
    if (done) done(std::move(ad), std::nullopt);
  });
}

void SimulatedAds::loadInterstitial(const std::string& adUnitId, const AdRequest&, LoadCallback<InterstitialAd> done) {
  loadFullScreen(Format::interstitial, adUnitId, std::move(done));
}

void SimulatedAds::loadRewarded(const std::string& adUnitId, const AdRequest&, LoadCallback<RewardedAd> done) {
  loadFullScreen(Format::rewarded, adUnitId, std::move(done));
}

void SimulatedAds::loadAppOpen(const std::string& adUnitId, const AdRequest&, LoadCallback<AppOpenAd> done) {
  loadFullScreen(Format::appOpen, adUnitId, std::move(done));
}

// ---------------------------------------------------------------- full-screen ads

void SimulatedAds::show(FullScreenAd& ad, RewardCallback onReward) {
  // The ad must be owned by a shared_ptr. The copies in screen_ and in the queued calls keep it
  // alive even if the caller lets go of it while it shows.
  std::shared_ptr<FullScreenAd> self = ad.shared_from_this();
  std::optional<AdError> refused;
  if (ad.destroyed_)
    refused = error(ErrorCode::adDestroyed, "The ad has been destroyed.");
  else if (ad.shown_)
    refused = error(ErrorCode::adAlreadyUsed, "The ad has already been shown.");
  else if (appState_ != AppState::foreground)
    refused = error(ErrorCode::appNotInForeground, "The app is not in the foreground.");
  else if (screen_)
    refused = error(ErrorCode::adAlreadyShowing, "Another full-screen ad is already on screen.");
  else if (form_ || formLoading_)
    refused = error(ErrorCode::adAlreadyShowing, "A consent form is on screen.");
  if (refused) {
    post(0, [self, e = *refused] {
      if (self->onFailedToOpen) self->onFailedToOpen(e);
    });
    return;
  }
  // Claimed now, before the opening is delivered, so a second show in the same frame is refused. A
  // refused show does not set shown_, so an ad turned away because another was up can be shown
  // later.
  ad.shown_ = true;
  screen_ = OnScreen{self, std::move(onReward)};
  post(0, [this, self] {
    if (!screen_ || screen_->ad != self) return;
    screen_->state = OnScreen::open;
    // Each callback may change what is on screen; the ad's own events go on regardless.
    if (self->onOpened) self->onOpened();
    if (self->onImpression) self->onImpression();
    if (self->onPaid) self->onPaid(self->value_);
  });
}

void SimulatedAds::destroy(FullScreenAd& ad) {
  // An ad on screen stays there until it is closed, and its events still come.
  if (ad.destroyed_) return;
  ad.destroyed_ = true;
  ++counts_[int(ad.format_)].destroyed;
}

// Gives nothing once the ad is closing, though screen_ stays set until a later pump. Code that
// asks whether the screen is covered must look at screen_ or coversGame.
std::optional<FullScreenView> SimulatedAds::fullScreen() const {
  if (!screen_ || screen_->state == OnScreen::closing) return std::nullopt;
  FullScreenView v;
  const FullScreenAd& ad = *screen_->ad;
  v.format = ad.format_;
  v.adUnitId = ad.unit_;
  v.adId = ad.id_;
  v.testAd = isTestUnit(ad.unit_);
  v.watched = screen_->watched;
  v.closeIn = std::max(0.0, settings_.closeDelay - screen_->watched);
  v.closeAvailable = screen_->state == OnScreen::open && v.closeIn <= kTimeEps;
  v.rewarded = ad.format_ == Format::rewarded;
  v.rewardEarned = screen_->rewardGiven;
  v.rewardIn = v.rewarded ? std::max(0.0, settings_.videoLength - screen_->watched) : 0.0;
  const float d = screenMetrics_.density;
  // In pixels: on a screen 1080 wide at density 2, x is 1080 - 52 * 2 = 976, y is 24 and the side
  // is 80.
  v.closeButton = {screenMetrics_.width - (kCloseMargin + kCloseSize) * d, kCloseMargin * d, kCloseSize * d,
                   kCloseSize * d};
  return v;
}

bool SimulatedAds::pressClose() {
  RecordedInput told(engine_, {.kind = InputEvent::Kind::adClose});
  const auto v = fullScreen();
  if (!v || !v->closeAvailable || appState_ != AppState::foreground) return false;
  screen_->state = OnScreen::closing;
  post(0, [this] {
    if (!screen_) return;
    std::shared_ptr<FullScreenAd> ad = std::move(screen_->ad);
    screen_.reset();  // the closed ad's handler may show the next one
    if (ad->onClosed) ad->onClosed();
  });
  return true;
}

// The click is reported once per showing, but each accepted tap leaves the app, which stops the
// watched time until the user returns.
bool SimulatedAds::tapFullScreen() {
  RecordedInput told(engine_, {.kind = InputEvent::Kind::adTap});
  if (!screen_ || screen_->state != OnScreen::open || appState_ != AppState::foreground) return false;
  if (!screen_->clicked) {
    screen_->clicked = true;
    post(0, [ad = screen_->ad] {
      if (ad->onClicked) ad->onClicked();
    });
  }
  leaveApp(nullptr);
  return true;
}

// ---------------------------------------------------------------- banner views

AdSize SimulatedAds::anchoredAdaptiveBannerSize(int width) const {
  const float screenUnits = screenMetrics_.width / screenMetrics_.density;
  const float w = width == AdSize::kFullWidth ? screenUnits : float(std::max(width, 1));
  // At least 50, so that clamp's lower bound never exceeds its upper one. A screen of 360 by 800
  // units allows min(90, 120) = 90, and 360 * 50 / 320 = 56.25 rounds to a height of 56.
  const float maxHeight = std::min(90.f, std::max(50.f, screenMetrics_.height / screenMetrics_.density * 0.15f));
  const int h = int(std::clamp(std::round(w * 50.f / 320.f), 50.f, maxHeight));
  return AdSize{width == AdSize::kFullWidth ? AdSize::kFullWidth : int(w), h, true};
}

std::shared_ptr<BannerView> SimulatedAds::createBannerView(const std::string& adUnitId, AdSize size,
                                                           AdPosition position) {
  std::shared_ptr<BannerView> v(new BannerView);
  v->sdk_ = self_;
  v->unit_ = adUnitId;
  v->id_ = ++lastId_;
  v->size_ = size;
  v->position_ = position;
  ++counts_[int(v->format())].created;
  // views_ shares ownership until destroy, so a view that the caller drops without destroying it
  // stays in place.
  views_.push_back(v);
  return v;
}

void SimulatedAds::load(BannerView& view, const AdRequest&) {
  if (view.destroyed_) return;
  std::shared_ptr<BannerView> v = view.shared_from_this();
  const Outcome o = decide(v->format(), v->unit_);
  const uint64_t seq = ++v->loadSeq_;  // a newer request makes this one's answer moot
  post(answerDelay(o.latency), [this, v, seq, o] {
    if (v->destroyed_ || v->loadSeq_ != seq) return;
    if (o.kind == ForcedLoad::neither) return;  // a request that never answers
    if (std::optional<AdError> e = failureAtAnswer(o)) {
      if (v->onLoadFailed) v->onLoadFailed(*e);
      if (v->loaded_) scheduleRefresh(v);  // the ad shown before stays, and is refreshed later
      return;
    }
    v->loaded_ = true;
    v->response_ = responseFor(++lastId_, v->unit_, o.latency);
    v->value_ = {o.valueMicros, settings_.currency};
    // Each loaded ad owes one impression. If the view is hidden now, the flag stays up and a later
    // show reports it.
    v->impressionDue_ = true;
    if (v->onLoaded) v->onLoaded();
    // onLoaded may have destroyed the view or begun another load; this answer then goes no
    // further.
    if (v->destroyed_ || v->loadSeq_ != seq) return;
    if (v->visible_ && appState_ == AppState::foreground) bannerImpression(v);
    scheduleRefresh(v);
  });
}

// The flag falls before the callbacks, so a show from inside one does not count the ad twice.
// destroyed_ is checked again because onImpression may destroy the view.
void SimulatedAds::bannerImpression(const std::shared_ptr<BannerView>& v) {
  v->impressionDue_ = false;
  if (v->onImpression) v->onImpression();
  if (!v->destroyed_ && v->onPaid) v->onPaid(v->value_);
}

// An unseen banner is not reloaded but waits another whole period: with refresh at 60, one that is
// covered at 60 s is looked at again at about 120 s.
void SimulatedAds::scheduleRefresh(const std::shared_ptr<BannerView>& v) {
  const float every = settings_.of(v->format()).refresh;
  if (every <= 0) return;
  post(every, [this, v, seq = v->loadSeq_] {
    if (v->destroyed_ || v->loadSeq_ != seq) return;  // reloaded meanwhile: that load refreshes on its own
    if (!v->visible_ || coversGame() || appState_ != AppState::foreground) return scheduleRefresh(v);  // nobody sees it
    SimulatedAds::load(*v, {});
  });
}

// Visibility changes at once, while the impression waits for a later pump. The conditions are
// tested again there, so a hide in between holds it back and two shows in one frame count once.
void SimulatedAds::show(BannerView& view) {
  if (view.destroyed_) return;
  view.visible_ = true;
  if (!view.loaded_ || !view.impressionDue_) return;
  post(0, [this, v = view.shared_from_this()] {
    if (!v->destroyed_ && v->visible_ && v->impressionDue_ && appState_ == AppState::foreground) bannerImpression(v);
  });
}

void SimulatedAds::hide(BannerView& view) {
  if (!view.destroyed_) view.visible_ = false;
}

// Queued answers may still hold the view and check destroyed_ to stay silent. The erase comes last
// because views_ may be the last owner, after which view must not be touched.
void SimulatedAds::destroy(BannerView& view) {
  if (view.destroyed_) return;
  view.destroyed_ = true;
  view.visible_ = false;
  ++counts_[int(view.format())].destroyed;
  views_.erase(std::remove_if(views_.begin(), views_.end(), [&](auto& v) { return v.get() == &view; }), views_.end());
}

// Worked out anew on each call, so banners follow a screen change. A 320 by 50 banner at density 3
// on a 1080 by 2400 screen is 960 by 150, and at the bottom it sits at x 60, y 2250.
ScreenRect SimulatedAds::rectOf(const BannerView& view) const {
  const ScreenMetrics& s = screenMetrics_;
  const AdSize size = view.size_;
  const float w = std::min(s.width, size.width == AdSize::kFullWidth ? s.width : float(size.width) * s.density);
  const float h = std::min(s.height, float(size.height) * s.density);
  const float left = 0, centreX = (s.width - w) * 0.5f, right = s.width - w;
  const float top = 0, centreY = (s.height - h) * 0.5f, bottom = s.height - h;
  switch (view.position_) {
    case AdPosition::top: return {centreX, top, w, h};
    case AdPosition::bottom: return {centreX, bottom, w, h};
    case AdPosition::topLeft: return {left, top, w, h};
    case AdPosition::topRight: return {right, top, w, h};
    case AdPosition::bottomLeft: return {left, bottom, w, h};
    case AdPosition::bottomRight: return {right, bottom, w, h};
    case AdPosition::center: break;
  }
  return {centreX, centreY, w, h};
}

// Listed in order of creation; hitTest and press walk the list backwards, so the newest view
// counts as the one on top.
std::vector<BannerOnScreen> SimulatedAds::banners() const {
  std::vector<BannerOnScreen> out;
  for (const auto& v : views_)
    if (v->visible_ && v->loaded_) out.push_back({v->id_, v->format(), v->unit_, isTestUnit(v->unit_), rectOf(*v)});
  return out;
}

bool SimulatedAds::tapBanner(uint64_t viewId) {
  RecordedInput told(engine_, {.kind = InputEvent::Kind::adBanner, .id = viewId});
  if (appState_ != AppState::foreground || screen_ || form_) return false;
  auto it = std::find_if(views_.begin(), views_.end(), [&](auto& v) { return v->id_ == viewId; });
  if (it == views_.end() || !(*it)->visible_ || !(*it)->loaded_) return false;
  std::shared_ptr<BannerView> v = *it;
  post(0, [v] {
    if (!v->destroyed_ && v->onClicked) v->onClicked();
    if (!v->destroyed_ && v->onOpened) v->onOpened();
  });
  leaveApp([this, v] {
    post(0, [v] {
      if (!v->destroyed_ && v->onClosed) v->onClosed();
    });
  });
  return true;
}

// ---------------------------------------------------------------- the screen and the app

Hit SimulatedAds::hitTest(float x, float y) const {
  if (form_) return Hit::form;  // a modal takes every press
  if (auto fs = fullScreen()) return fs->closeAvailable && fs->closeButton.contains(x, y) ? Hit::closeButton : Hit::fullScreen;
  if (screen_) return Hit::fullScreen;  // closing: still covers the screen this frame
  const auto shown = banners();
  for (auto it = shown.rbegin(); it != shown.rend(); ++it)
    if (it->rect.contains(x, y)) return Hit::banner;
  return Hit::none;
}

Hit SimulatedAds::press(float x, float y) {
  RecordedInput told(engine_, {.kind = InputEvent::Kind::adPress, .x = x, .y = y});
  const Hit hit = hitTest(x, y);
  switch (hit) {
    case Hit::closeButton: pressClose(); break;
    case Hit::fullScreen: tapFullScreen(); break;
    case Hit::banner: {
      const auto shown = banners();
      for (auto it = shown.rbegin(); it != shown.rend(); ++it)
        if (it->rect.contains(x, y)) {
          tapBanner(it->viewId);
          break;
        }
      break;
    }
    case Hit::form:  // the form's buttons are answered through answerForm
    case Hit::none: break;
  }
  return hit;
}

int SimulatedAds::addAppStateListener(std::function<void(AppState)> listener) {
  appListeners_[++lastListener_] = std::move(listener);
  return lastListener_;
}

void SimulatedAds::removeAppStateListener(int id) { appListeners_.erase(id); }

void SimulatedAds::setScreen(const ScreenMetrics& m) {
  if (m == screenMetrics_) return;
  RecordedInput told(engine_, {.kind = InputEvent::Kind::adScreen, .x = m.width, .y = m.height, .z = m.density});
  screenMetrics_ = m;
}

void SimulatedAds::setAppState(AppState state) {
  RecordedInput told(engine_, {.kind = InputEvent::Kind::appState, .code = int(state)});
  ++awayToken_;  // whoever changes the state last decides; a pending return from a click is void
  if (state == appState_) return;
  appState_ = state;
  post(0, [this, state] {
    // Works from a copy of the ids, because a listener may add or remove entries during the walk.
    // Listeners added meanwhile are not told of this change.
    std::vector<int> ids;
    for (auto& [id, fn] : appListeners_) ids.push_back(id);
    for (int id : ids) {
      auto it = appListeners_.find(id);  // a listener may remove another
      if (it != appListeners_.end() && it->second) it->second(state);
    }
  });
}

void SimulatedAds::leaveApp(std::function<void()> onReturn) {
  setAppState(AppState::background);
  // The token is read after setAppState has raised it. A later setAppState raises it again, and
  // the return then lapses together with onReturn. With the default 4 s, a tap at 10 s brings the
  // user back in the first pump from 14 s on.
  post(settings_.clickAway, [this, token = awayToken_, onReturn] {
    if (token != awayToken_) return;
    setAppState(AppState::foreground);
    if (onReturn) onReturn();
  });
}

// A closing ad still covers the game, an opening one does not yet. A consent form does not count,
// so it causes no pause in installSimulatedAds.
bool SimulatedAds::coversGame() const { return screen_ && screen_->state != OnScreen::opening; }

void installSimulatedAds(Engine& engine, std::shared_ptr<SimulatedAds> sdk) {
  std::weak_ptr<SimulatedAds> weak = sdk;
  engine.setService<AdsSdk>(sdk);
  engine.setService<SimulatedAds>(sdk);
  // The weak pointer keeps the observer from prolonging the SDK's life. pump comes before
  // setPaused, so an ad that opens or closes in this pass pauses or resumes the game in the same
  // frame.
  engine.addFrameObserver([&engine, weak] {
    auto s = weak.lock();
    if (!s) return;
    s->pump();
    engine.setPaused(s->coversGame());
  });
}

}  // namespace sf::ads
