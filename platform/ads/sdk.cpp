/*
 * Turns the SDK's enums into text, checks ad-unit identifiers and passes calls on ad handles to
 * the SDK. A handle holds a weak reference to a pointer to the SDK; each call locks it and picks
 * the SDK overload for the handle's type. Once the SDK is gone the lock fails and the call does
 * nothing.
 */
#include "platform/ads/sdk.h"

#include <fmt/format.h>

#include <cctype>

namespace sf::ads {

// The last enumerator is returned after the switch, so every path returns a value. A new format
// needs its own case, or it reads as "appOpen".
const char* formatName(Format f) {
  switch (f) {
    case Format::banner: return "banner";
    case Format::mediumRectangle: return "mediumRectangle";
    case Format::interstitial: return "interstitial";
    case Format::rewarded: return "rewarded";
    case Format::appOpen: break;
  }
  return "appOpen";
}

const char* consentStatusName(ConsentStatus s) {
  switch (s) {
    case ConsentStatus::undetermined: return "Undetermined";
    case ConsentStatus::notRequired: return "NotRequired";
    case ConsentStatus::required: return "Required";
    case ConsentStatus::obtained: break;
  }
  return "Obtained";
}

const char* appStateName(AppState s) { return s == AppState::background ? "Background" : "Foreground"; }

const char* adapterStateName(AdapterState s) { return s == AdapterState::ready ? "Ready" : "NotReady"; }

std::string ResponseInfo::text() const {
  // Doubled braces are fmt's escape for literal ones. A latency of 0.5 prints as 0.500.
  return fmt::format("{{ \"responseId\": \"{}\", \"adapter\": \"{}\", \"adUnitId\": \"{}\", \"latency\": {:.3f} }}",
                     responseId, adapter, adUnitId, latency);
}

const std::string& testAdUnitId(Format f) {
  static const std::string banner = "sim-test/banner";
  static const std::string interstitial = "sim-test/interstitial";
  static const std::string rewarded = "sim-test/rewarded";
  static const std::string appOpen = "sim-test/app-open";
  switch (f) {
    case Format::banner:
    case Format::mediumRectangle: return banner;
    case Format::interstitial: return interstitial;
    case Format::rewarded: return rewarded;
    case Format::appOpen: break;
  }
  return appOpen;
}

// Requires exactly one slash with text on both sides: "app/unit" passes, while "/unit", "app/",
// "a/b/c" and an empty text fail.
bool wellFormedAdUnitId(std::string_view id) {
  if (id.size() > 120) return false;
  const size_t slash = id.find('/');
  if (slash == std::string_view::npos || slash == 0 || slash + 1 == id.size()) return false;
  if (id.find('/', slash + 1) != std::string_view::npos) return false;
  // isalnum() is undefined for negative values other than EOF, which a plain char can hold, hence
  // the cast.
  for (char c : id)
    if (!(std::isalnum((unsigned char)c) || c == '-' || c == '_' || c == '.' || c == '/')) return false;
  return true;
}

void FullScreenAd::destroy() {
  if (auto s = sdk_.lock()) (*s)->destroy(*this);
}

// canShow() is not consulted here, so a repeated show still reaches the SDK.
void FullScreenAd::showWith(RewardCallback onReward) {
  if (auto s = sdk_.lock()) (*s)->show(*this, std::move(onReward));
}

void BannerView::load(const AdRequest& request) {
  if (auto s = sdk_.lock()) (*s)->load(*this, request);
}

void BannerView::show() {
  if (auto s = sdk_.lock()) (*s)->show(*this);
}

void BannerView::hide() {
  if (auto s = sdk_.lock()) (*s)->hide(*this);
}

void BannerView::destroy() {
  if (auto s = sdk_.lock()) (*s)->destroy(*this);
}

}  // namespace sf::ads
