#pragma once
// The mobile ads SDK as the game sees it: consent, initialisation, full-screen ads (interstitial,
// rewarded, app open), banner views, and the application-state notifier. Every callback and
// every ad event is delivered on the main thread at a fixed point of a later frame, never inside
// the call that asked for it. The only back end is the simulation (simulated.h); the phone's
// side of it (what is on screen, taps, background and foreground) is there too.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/describe.h"

namespace sf::ads {

class AdsSdk;

// ---------------------------------------------------------------- values

enum class Format { banner, mediumRectangle, interstitial, rewarded, appOpen };
inline constexpr int kFormatCount = 5;
const char* formatName(Format f);  // "banner", "mediumRectangle", ...

// Where a banner view sits on the screen.
enum class AdPosition { top = 0, bottom = 1, topLeft = 2, topRight = 3, bottomLeft = 4, bottomRight = 5, center = 6 };
SF_ENUM(AdPosition, top, bottom, topLeft, topRight, bottomLeft, bottomRight, center)

enum class ConsentStatus { undetermined = 0, notRequired = 1, required = 2, obtained = 3 };
const char* consentStatusName(ConsentStatus s);

// Whether the privacy options form applies: unknown until a consent information update.
enum class PrivacyOptions { unknown, required, notRequired };

enum class AppState { background = 0, foreground = 1 };
const char* appStateName(AppState s);  // "Background", "Foreground"

enum class AdapterState { notReady = 0, ready = 1 };
const char* adapterStateName(AdapterState s);  // "NotReady", "Ready"

// Child-directed treatment of every request.
enum class ChildDirected { unspecified = -1, no = 0, yes = 1 };

struct RequestConfiguration {
  ChildDirected tagForChildDirectedTreatment = ChildDirected::unspecified;
  bool operator==(const RequestConfiguration&) const = default;
};

// A request carries no targeting in this game; keywords are kept for completeness.
struct AdRequest {
  std::vector<std::string> keywords;
};

enum class ErrorCode {
  internalError = 0,
  invalidRequest = 1,
  networkError = 2,
  noFill = 3,
  invalidAdUnitId = 4,
  adAlreadyUsed = 5,
  adAlreadyShowing = 6,
  appNotInForeground = 7,
  adDestroyed = 8,
  consentUpdateFailed = 9,
  formUnavailable = 10,
  formOnScreen = 11,
  privacyOptionsNotRequired = 12,
};

struct AdError {
  ErrorCode code = ErrorCode::internalError;
  std::string message;
  // What the game writes after "... with error : ".
  const std::string& text() const { return message; }
  // The network's everyday answers (no ad to give, a request that timed out), which a game
  // expects now and then; the others are faults of the request, the settings or the SDK.
  bool expected() const { return code == ErrorCode::noFill || code == ErrorCode::networkError; }
  bool operator==(const AdError&) const = default;
};

// Value of one paid event: micros of the currency (1 000 000 = one unit).
struct AdValue {
  int64_t micros = 0;
  std::string currency;
};

struct Reward {
  double amount = 0;
  std::string type;
};

// What the ad network answered for one ad.
struct ResponseInfo {
  std::string responseId;
  std::string adapter;   // the adapter that served it
  std::string adUnitId;
  double latency = 0;    // seconds from the request to the answer
  std::string text() const;
};

struct AdapterStatus {
  AdapterState state = AdapterState::notReady;
  std::string description;
  double latency = 0;  // seconds the adapter took to start
};

// What initialisation reports: one entry per mediation adapter, by name.
struct InitStatus {
  std::map<std::string, AdapterStatus> adapters;
};

// A banner view's size in density-independent units (a phone screen is about 360 wide).
struct AdSize {
  static constexpr int kFullWidth = -1;  // as wide as the screen
  int width = 320;
  int height = 50;
  bool adaptive = false;
  static AdSize banner() { return {320, 50, false}; }
  static AdSize mediumRectangle() { return {300, 250, false}; }
  bool isMediumRectangle() const { return !adaptive && width == 300 && height == 250; }
  bool operator==(const AdSize&) const = default;
};

// Published test ad-unit identifiers: they always fill (whatever the fill rates say). The
// banner one serves every banner view, the medium rectangle included.
const std::string& testAdUnitId(Format f);
// Whether the identifier is well formed ("<app>/<unit>", letters, digits, '-', '_', '.').
bool wellFormedAdUnitId(std::string_view id);

using ConsentCallback = std::function<void(const std::optional<AdError>& error)>;
using InitCallback = std::function<void(const std::optional<InitStatus>& status)>;
using RewardCallback = std::function<void(const Reward& reward)>;

// ---------------------------------------------------------------- handles

// One loaded full-screen ad. It can be shown once; after destroy() it is released and counted
// as destroyed. The game sets the event callbacks it wants; unset ones are skipped.
class FullScreenAd : public std::enable_shared_from_this<FullScreenAd> {
 public:
  virtual ~FullScreenAd() = default;
  FullScreenAd(const FullScreenAd&) = delete;
  FullScreenAd& operator=(const FullScreenAd&) = delete;

  Format format() const { return format_; }
  const std::string& adUnitId() const { return unit_; }
  uint64_t id() const { return id_; }
  // True while the ad has not been shown nor destroyed.
  bool canShow() const { return !shown_ && !destroyed_; }
  bool destroyed() const { return destroyed_; }
  const std::optional<ResponseInfo>& responseInfo() const { return response_; }
  void destroy();

  std::function<void(const AdValue&)> onPaid;
  std::function<void()> onImpression;
  std::function<void()> onClicked;
  std::function<void()> onOpened;
  std::function<void()> onClosed;
  std::function<void(const AdError&)> onFailedToOpen;

 protected:
  FullScreenAd() = default;
  void showWith(RewardCallback onReward);

 private:
  friend class SimulatedAds;
  std::weak_ptr<AdsSdk*> sdk_;  // expires with the SDK
  Format format_ = Format::interstitial;
  std::string unit_;
  uint64_t id_ = 0;
  bool shown_ = false;
  bool destroyed_ = false;
  std::optional<ResponseInfo> response_;
  AdValue value_;  // what one impression pays
};

class InterstitialAd : public FullScreenAd {
 public:
  void show() { showWith(nullptr); }
};

class AppOpenAd : public FullScreenAd {
 public:
  void show() { showWith(nullptr); }
};

class RewardedAd : public FullScreenAd {
 public:
  // `onReward` runs once, when the user has watched the video to its end.
  void show(RewardCallback onReward) { showWith(std::move(onReward)); }
  const Reward& reward() const { return reward_; }

 private:
  friend class SimulatedAds;
  Reward reward_;
};

template <class Ad>
using LoadCallback = std::function<void(std::shared_ptr<Ad> ad, const std::optional<AdError>& error)>;

// One banner view on the screen, a standard banner, an adaptive one or a medium rectangle. It
// is visible from creation (nothing shows until an ad has loaded) until hidden; an ad loaded
// into a hidden view stays hidden until show().
class BannerView : public std::enable_shared_from_this<BannerView> {
 public:
  BannerView(const BannerView&) = delete;
  BannerView& operator=(const BannerView&) = delete;

  Format format() const { return size_.isMediumRectangle() ? Format::mediumRectangle : Format::banner; }
  const std::string& adUnitId() const { return unit_; }
  uint64_t id() const { return id_; }
  AdSize size() const { return size_; }
  AdPosition position() const { return position_; }
  bool loaded() const { return loaded_; }
  bool visible() const { return visible_; }
  bool destroyed() const { return destroyed_; }
  // The last successful response, none before the first.
  const std::optional<ResponseInfo>& responseInfo() const { return response_; }

  void load(const AdRequest& request);
  void show();
  void hide();
  void destroy();

  std::function<void()> onLoaded;
  std::function<void(const AdError&)> onLoadFailed;
  std::function<void(const AdValue&)> onPaid;
  std::function<void()> onImpression;
  std::function<void()> onClicked;
  std::function<void()> onOpened;  // the ad's landing page covers the game
  std::function<void()> onClosed;  // back from it

 private:
  friend class SimulatedAds;
  BannerView() = default;
  std::weak_ptr<AdsSdk*> sdk_;
  std::string unit_;
  uint64_t id_ = 0;
  AdSize size_;
  AdPosition position_ = AdPosition::bottom;
  bool loaded_ = false;
  bool visible_ = true;
  bool destroyed_ = false;
  bool impressionDue_ = false;  // the loaded ad has not been seen yet
  uint64_t loadSeq_ = 0;        // the request whose answer counts
  std::optional<ResponseInfo> response_;
  AdValue value_;
};

// ---------------------------------------------------------------- the SDK

class AdsSdk {
 public:
  virtual ~AdsSdk() = default;

  // --- settings the game hands over
  virtual void setRequestConfiguration(const RequestConfiguration& config) = 0;
  virtual RequestConfiguration requestConfiguration() const = 0;
  // Pause the application while a full-screen ad shows (only some phones honour it; the
  // simulation always stops the game under a full-screen ad, as the others do anyway).
  virtual void setAppPauseOnFullScreen(bool pause) = 0;
  // Deliver every event on the main thread (the simulation always does).
  virtual void setEventsOnMainThread(bool mainThread) = 0;

  // --- initialisation: the callback gets the status, or none when initialisation failed
  virtual void initialize(InitCallback done) = 0;

  // --- consent
  // The stored status, as the last update or answer left it.
  virtual ConsentStatus consentStatus() const = 0;
  virtual bool canRequestAds() const = 0;
  virtual PrivacyOptions privacyOptionsRequirement() const = 0;
  // Asks where the user is and whether consent is needed there.
  virtual void requestConsentInfoUpdate(ConsentCallback done) = 0;
  // Shows the consent form when the status is required and completes once it is answered;
  // completes at once (a frame later) when no form is needed.
  virtual void loadAndShowConsentFormIfRequired(ConsentCallback done) = 0;
  // The consent component's whole round: the update, then the form if one is required.
  virtual void gatherConsent(ConsentCallback done) = 0;
  // Lets the user change the answer; completes with an error where consent does not apply.
  virtual void showPrivacyOptionsForm(ConsentCallback done) = 0;
  // Forgets the stored status (for testing).
  virtual void resetConsent() = 0;

  // --- full-screen formats: exactly one callback per request, with an ad or an error (or, when
  // forced for tests, neither)
  virtual void loadInterstitial(const std::string& adUnitId, const AdRequest& request,
                                LoadCallback<InterstitialAd> done) = 0;
  virtual void loadRewarded(const std::string& adUnitId, const AdRequest& request, LoadCallback<RewardedAd> done) = 0;
  virtual void loadAppOpen(const std::string& adUnitId, const AdRequest& request, LoadCallback<AppOpenAd> done) = 0;

  // --- banner views
  virtual std::shared_ptr<BannerView> createBannerView(const std::string& adUnitId, AdSize size,
                                                       AdPosition position) = 0;
  // The anchored adaptive size at `width` units (AdSize::kFullWidth: the screen's width).
  virtual AdSize anchoredAdaptiveBannerSize(int width) const = 0;

  // --- application state notifier
  virtual int addAppStateListener(std::function<void(AppState)> listener) = 0;
  virtual void removeAppStateListener(int id) = 0;

 protected:
  friend class FullScreenAd;
  friend class BannerView;
  // What the handles forward to.
  virtual void show(FullScreenAd& ad, RewardCallback onReward) = 0;
  virtual void destroy(FullScreenAd& ad) = 0;
  virtual void load(BannerView& view, const AdRequest& request) = 0;
  virtual void show(BannerView& view) = 0;
  virtual void hide(BannerView& view) = 0;
  virtual void destroy(BannerView& view) = 0;
};

}  // namespace sf::ads
