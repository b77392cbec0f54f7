/*
 * Logs each overridden SDK call as a name and a detail text, then passes it to SimulatedAds, which
 * does the work. Calls made on ads and banner views arrive here as well, because the handles
 * forward to the protected show, load, hide and destroy overloads. Recording comes first, so an
 * entry exists whatever the simulation then does with the call. Nothing here empties the log, so
 * the query methods look back to construction unless the caller clears calls.
 */
#include "platform/ads/recording.h"

#include <fmt/format.h>

namespace sf::ads {

namespace {
// Two ads of one unit differ only in the trailing id, as in "interstitial sim-test/interstitial
// #4".
std::string describe(const FullScreenAd& ad) { return fmt::format("{} {} #{}", formatName(ad.format()), ad.adUnitId(), ad.id()); }
std::string describe(const BannerView& v) { return fmt::format("{} {} #{}", formatName(v.format()), v.adUnitId(), v.id()); }
}  // namespace

// Each comparison adds 0 or 1. Names must match in full, so count("show") leaves out "showBanner".
int RecordingAds::count(std::string_view what) const {
  int n = 0;
  for (const Call& c : calls) n += c.what == what;
  return n;
}

// Keeps call order and yields an empty string for a call recorded without a detail, so the size
// equals count(what).
std::vector<std::string> RecordingAds::details(std::string_view what) const {
  std::vector<std::string> out;
  for (const Call& c : calls)
    if (c.what == what) out.push_back(c.detail);
  return out;
}

std::vector<std::string> RecordingAds::whats() const {
  std::vector<std::string> out;
  for (const Call& c : calls) out.push_back(c.what);
  return out;
}

void RecordingAds::setRequestConfiguration(const RequestConfiguration& config) {
  // The enum's number is logged: an untagged configuration gives "childDirected=-1".
  record("setRequestConfiguration", fmt::format("childDirected={}", int(config.tagForChildDirectedTreatment)));
  SimulatedAds::setRequestConfiguration(config);
}

void RecordingAds::setAppPauseOnFullScreen(bool pause) {
  record("setAppPauseOnFullScreen", pause ? "true" : "false");
  SimulatedAds::setAppPauseOnFullScreen(pause);
}

void RecordingAds::setEventsOnMainThread(bool mainThread) {
  record("setEventsOnMainThread", mainThread ? "true" : "false");
  SimulatedAds::setEventsOnMainThread(mainThread);
}

// The callback is not logged, only moved on to the simulation.
void RecordingAds::initialize(InitCallback done) {
  record("initialize");
  SimulatedAds::initialize(std::move(done));
}

void RecordingAds::requestConsentInfoUpdate(ConsentCallback done) {
  record("requestConsentInfoUpdate");
  SimulatedAds::requestConsentInfoUpdate(std::move(done));
}

void RecordingAds::loadAndShowConsentFormIfRequired(ConsentCallback done) {
  record("loadAndShowConsentFormIfRequired");
  SimulatedAds::loadAndShowConsentFormIfRequired(std::move(done));
}

void RecordingAds::gatherConsent(ConsentCallback done) {
  record("gatherConsent");
  SimulatedAds::gatherConsent(std::move(done));
}

void RecordingAds::showPrivacyOptionsForm(ConsentCallback done) {
  record("showPrivacyOptionsForm");
  SimulatedAds::showPrivacyOptionsForm(std::move(done));
}

void RecordingAds::resetConsent() {
  record("resetConsent");
  SimulatedAds::resetConsent();
}

// Only the ad unit is logged; the request's keywords are not.
void RecordingAds::loadInterstitial(const std::string& adUnitId, const AdRequest& request,
                                    LoadCallback<InterstitialAd> done) {
  record("loadInterstitial", adUnitId);
  SimulatedAds::loadInterstitial(adUnitId, request, std::move(done));
}

void RecordingAds::loadRewarded(const std::string& adUnitId, const AdRequest& request, LoadCallback<RewardedAd> done) {
  record("loadRewarded", adUnitId);
  SimulatedAds::loadRewarded(adUnitId, request, std::move(done));
}

void RecordingAds::loadAppOpen(const std::string& adUnitId, const AdRequest& request, LoadCallback<AppOpenAd> done) {
  record("loadAppOpen", adUnitId);
  SimulatedAds::loadAppOpen(adUnitId, request, std::move(done));
}

std::shared_ptr<BannerView> RecordingAds::createBannerView(const std::string& adUnitId, AdSize size,
                                                           AdPosition position) {
  // A standard banner at the bottom logs "sim-test/banner 320x50 at 1"; an adaptive size adds "
  // adaptive" after the height.
  record("createBannerView", fmt::format("{} {}x{}{} at {}", adUnitId, size.width, size.height,
                                         size.adaptive ? " adaptive" : "", int(position)));
  return SimulatedAds::createBannerView(adUnitId, size, position);
}

// The new id is not in the log, since it is known only once the base call returns. Removal does
// log the id it is given.
int RecordingAds::addAppStateListener(std::function<void(AppState)> listener) {
  record("addAppStateListener");
  return SimulatedAds::addAppStateListener(std::move(listener));
}

void RecordingAds::removeAppStateListener(int id) {
  record("removeAppStateListener", std::to_string(id));
  SimulatedAds::removeAppStateListener(id);
}

// Reached through FullScreenAd::showWith(). A handle whose SDK is gone stops there, so nothing is
// logged for it.
void RecordingAds::show(FullScreenAd& ad, RewardCallback onReward) {
  record("show", describe(ad));
  SimulatedAds::show(ad, std::move(onReward));
}

void RecordingAds::destroy(FullScreenAd& ad) {
  record("destroy", describe(ad));
  SimulatedAds::destroy(ad);
}

// Banner operations carry their own names, so they do not mix with the full-screen "show" and
// "destroy". A medium rectangle also logs "loadBanner", but its detail begins with
// "mediumRectangle".
void RecordingAds::load(BannerView& view, const AdRequest& request) {
  record("loadBanner", describe(view));
  SimulatedAds::load(view, request);
}

void RecordingAds::show(BannerView& view) {
  record("showBanner", describe(view));
  SimulatedAds::show(view);
}

void RecordingAds::hide(BannerView& view) {
  record("hideBanner", describe(view));
  SimulatedAds::hide(view);
}

void RecordingAds::destroy(BannerView& view) {
  record("destroyBanner", describe(view));
  SimulatedAds::destroy(view);
}

}  // namespace sf::ads
