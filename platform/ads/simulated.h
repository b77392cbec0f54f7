#pragma once
// The simulated ads SDK: behaves as the SDK does on a phone. Requests take their latency in
// real (unscaled) time and fill or fail at the designer's rates, drawn from a generator of its
// own so the game's random draws stay the same with ads on or off; one full-screen ad is on
// screen at a time, with its events in their order; consent is kept in the data folder. Every
// callback waits for a pump, run once per frame after the frame hooks, of a frame later than
// the call that caused it.
//
// Besides the SDK it is the phone around it: what is on the screen (the consent form, the
// full-screen ad with its close button, the banner views), the user's taps, and the
// background and foreground changes of the application. The window draws and hit-tests from
// it, the autopilot answers through it. The user's doings there (taps, answers, the app's
// state, the screen's size) are told to the engine's InputRecorder, if there is one.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ads/consent_store.h"
#include "platform/ads/sdk.h"
#include "platform/ads/settings.h"
#include "platform/engine/random.h"

namespace sf {
class DataFolder;
class Engine;
}  // namespace sf

namespace sf::ads {

// The phone's screen in pixels, origin top left, y down; `density` pixels per
// density-independent unit. The default is the widget canvas (1080 x 1920, 360 units wide).
struct ScreenMetrics {
  float width = 1080.f;
  float height = 1920.f;
  float density = 3.f;
  bool operator==(const ScreenMetrics&) const = default;
};

struct ScreenRect {
  float x = 0, y = 0, width = 0, height = 0;
  bool contains(float px, float py) const { return px >= x && py >= y && px < x + width && py < y + height; }
  bool operator==(const ScreenRect&) const = default;
};

enum class FormKind { consent, privacyOptions };
enum class FormAnswer { consent, doNotConsent, close };

// A consent or privacy options form on screen: a modal that takes one of its answers.
struct FormView {
  struct Button {
    FormAnswer answer;
    std::string label;
  };
  FormKind kind = FormKind::consent;
  std::string title;
  std::string text;
  std::vector<Button> buttons;
};

// The full-screen ad on screen.
struct FullScreenView {
  Format format = Format::interstitial;
  std::string adUnitId;
  uint64_t adId = 0;
  bool testAd = false;       // served for a published test identifier (drawn with a "Test ad" mark)
  double watched = 0;        // seconds on screen with the app in the foreground
  bool closeAvailable = false;
  double closeIn = 0;        // seconds until the close button shows
  bool rewarded = false;
  bool rewardEarned = false;
  double rewardIn = 0;       // rewarded: seconds of video left before the reward
  ScreenRect closeButton;    // where the close button is (pressable once available)
};

// A banner view that is drawn: visible, loaded, not destroyed.
struct BannerOnScreen {
  uint64_t viewId = 0;
  Format format = Format::banner;
  std::string adUnitId;
  bool testAd = false;
  ScreenRect rect;
};

// What a point of the screen belongs to, top first.
enum class Hit { none, form, fullScreen, closeButton, banner };

struct HandleCounts {
  int created = 0;
  int destroyed = 0;
  int live() const { return created - destroyed; }
};

// How the next request for one ad unit ends, whatever the rates say.
struct LoadScript {
  ForcedLoad outcome = ForcedLoad::off;  // off: drawn as usual
  std::optional<float> latency;          // seconds; none: the format's
};

class SimulatedAds : public AdsSdk {
 public:
  // `folder` keeps the consent file; null keeps it in memory.
  SimulatedAds(Engine& engine, AdsSettings settings, uint64_t seed, const DataFolder* folder);
  ~SimulatedAds() override;

  // ---- the SDK
  void setRequestConfiguration(const RequestConfiguration& config) override { config_ = config; }
  RequestConfiguration requestConfiguration() const override { return config_; }
  void setAppPauseOnFullScreen(bool pause) override { appPause_ = pause; }
  void setEventsOnMainThread(bool mainThread) override { mainThread_ = mainThread; }
  void initialize(InitCallback done) override;
  ConsentStatus consentStatus() const override { return consent_.status(); }
  bool canRequestAds() const override;
  PrivacyOptions privacyOptionsRequirement() const override { return privacy_; }
  void requestConsentInfoUpdate(ConsentCallback done) override;
  void loadAndShowConsentFormIfRequired(ConsentCallback done) override;
  void gatherConsent(ConsentCallback done) override;
  void showPrivacyOptionsForm(ConsentCallback done) override;
  void resetConsent() override;
  void loadInterstitial(const std::string& adUnitId, const AdRequest& request,
                        LoadCallback<InterstitialAd> done) override;
  void loadRewarded(const std::string& adUnitId, const AdRequest& request, LoadCallback<RewardedAd> done) override;
  void loadAppOpen(const std::string& adUnitId, const AdRequest& request, LoadCallback<AppOpenAd> done) override;
  std::shared_ptr<BannerView> createBannerView(const std::string& adUnitId, AdSize size, AdPosition position) override;
  AdSize anchoredAdaptiveBannerSize(int width) const override;
  int addAppStateListener(std::function<void(AppState)> listener) override;
  void removeAppStateListener(int id) override;

  // ---- the simulation's controls and what it was told
  // Changes apply to requests made after them.
  AdsSettings& settings() { return settings_; }
  const AdsSettings& settings() const { return settings_; }
  // The next request for `adUnitId` ends as scripted (scripts of one unit queue up).
  void scriptLoad(const std::string& adUnitId, LoadScript script);
  // Delivers every callback and event that is due. installSimulatedAds runs it once a frame.
  void pump();
  size_t pendingEvents() const { return queue_.size(); }
  bool initialized() const { return init_ == Init::done; }
  bool appPauseOnFullScreen() const { return appPause_; }
  bool eventsOnMainThread() const { return mainThread_; }
  ConsentChoice consentChoice() const { return consent_.choice(); }
  const ConsentStore& consentStore() const { return consent_; }
  HandleCounts handles(Format f) const { return counts_[int(f)]; }
  HandleCounts handles() const;

  // ---- the phone
  void setScreen(const ScreenMetrics& m);
  const ScreenMetrics& screen() const { return screenMetrics_; }
  const FormView* form() const { return form_ ? &form_->view : nullptr; }
  // False when no form is up or it does not take that answer.
  bool answerForm(FormAnswer answer);
  std::optional<FullScreenView> fullScreen() const;
  // False while the close button is not there yet (or no ad is up).
  bool pressClose();
  // A tap on the ad: it is clicked and the user leaves the game for a while.
  bool tapFullScreen();
  std::vector<BannerOnScreen> banners() const;
  ScreenRect rectOf(const BannerView& view) const;
  bool tapBanner(uint64_t viewId);
  Hit hitTest(float x, float y) const;
  // A press of the user at a point: closes, clicks or is taken by the form. Returns what took it.
  Hit press(float x, float y);
  AppState appState() const { return appState_; }
  // Raised by the app (window focus, minimising, a script); the listeners hear it a frame later.
  void setAppState(AppState state);
  // A full-screen ad covers the game: it stands still (in the background it runs on, as a
  // window without focus does; the ads themselves wait).
  bool coversGame() const;

 protected:
  void show(FullScreenAd& ad, RewardCallback onReward) override;
  void destroy(FullScreenAd& ad) override;
  void load(BannerView& view, const AdRequest& request) override;
  void show(BannerView& view) override;
  void hide(BannerView& view) override;
  void destroy(BannerView& view) override;

 private:
  enum class Init { none, running, done };
  struct Outcome {
    ForcedLoad kind = ForcedLoad::fill;  // fill, noFill, networkError, invalidAdUnitId, neither
    std::optional<AdError> error;        // for the error kinds
    double latency = 0;
    int64_t valueMicros = 0;
  };
  struct Pending {
    double due;
    uint64_t fromFrame;  // delivered by the pump of this frame or a later one
    uint64_t seq;
    std::function<void()> fn;
  };
  struct OnScreen {
    std::shared_ptr<FullScreenAd> ad;
    RewardCallback onReward;
    enum { opening, open, closing } state = opening;
    double watched = 0;
    bool clicked = false;
    bool rewardGiven = false;
  };
  struct OpenForm {
    FormView view;
    ConsentCallback done;
  };

  double now() const;
  // Runs `fn` after `delay` seconds, by the pump of a later frame (or of this one for what the
  // pump itself raises).
  void post(double delay, std::function<void()> fn);
  void postInPump(std::function<void()> fn);
  Outcome decide(Format format, const std::string& unit);
  // When a request made now may be answered: after initialisation, if that is under way.
  double answerDelay(double latency) const;
  std::optional<AdError> failureAtAnswer(const Outcome& o) const;
  template <class Ad>
  void loadFullScreen(Format format, const std::string& unit, LoadCallback<Ad> done);
  void finishInit(bool fails);
  InitStatus initStatus() const;
  void openForm(FormKind kind, ConsentCallback done);
  void bannerImpression(const std::shared_ptr<BannerView>& v);
  void scheduleRefresh(const std::shared_ptr<BannerView>& v);
  void leaveApp(std::function<void()> onReturn);
  ResponseInfo responseFor(uint64_t id, const std::string& unit, double latency) const;
  FormView formView(FormKind kind) const;

  Engine& engine_;
  AdsSettings settings_;
  Random rng_;
  ConsentStore consent_;
  std::shared_ptr<AdsSdk*> self_;  // handles hold it weakly: they go quiet once the SDK is gone

  RequestConfiguration config_;
  bool appPause_ = false;
  bool mainThread_ = false;

  Init init_ = Init::none;
  std::vector<InitCallback> initWaiters_;
  double initDoneAt_ = 0;

  bool consentUpdated_ = false;
  PrivacyOptions privacy_ = PrivacyOptions::unknown;
  std::optional<OpenForm> form_;
  bool formLoading_ = false;

  std::map<std::string, std::vector<LoadScript>> scripts_;
  std::vector<Pending> queue_;
  uint64_t seq_ = 0;
  uint64_t lastId_ = 0;
  double lastPump_ = -1;
  HandleCounts counts_[kFormatCount];

  std::optional<OnScreen> screen_;
  std::vector<std::shared_ptr<BannerView>> views_;  // created and not destroyed, oldest first
  ScreenMetrics screenMetrics_;
  AppState appState_ = AppState::foreground;
  uint64_t awayToken_ = 0;  // a return from an ad click counts only if nothing changed the state since
  std::map<int, std::function<void(AppState)>> appListeners_;
  int lastListener_ = 0;
};

// Makes `sdk` the engine's ads SDK (as AdsSdk and as SimulatedAds), pumped once a frame by a
// frame observer that also pauses the engine while a full-screen ad covers the game.
void installSimulatedAds(Engine& engine, std::shared_ptr<SimulatedAds> sdk);

}  // namespace sf::ads
