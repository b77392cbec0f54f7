/*
 * Drives the SDK's banner views for two wrappers, the strip and the medium rectangle, through one
 * set of free helpers. A load request makes a view if the wrapper holds none: it takes the SDK
 * from the manager, picks an identifier, creates the view, subscribes to its events, and then asks
 * it for an ad. The wrapper's shared pointer tells whether there is a view: destroying the view
 * empties it, and the next load request then builds a new one. Show, hide, destroy and response
 * logging do nothing while it is empty.
 */
#include "ads/banner_ads.h"

#include "ads/mobile_ads_manager.h"
#include "platform/engine/counts.h"
#include "platform/engine/log.h"

namespace sf {

namespace {

using View = std::shared_ptr<ads::BannerView>;

// Both wrappers write the same lines, "Banner view" included.
// Impressions are counted in `seen`.
void subscribe(ads::BannerView& v, const Handle<MobileAdsManager>& m, int AdCounts::*seen) {
  // The view is the SDK's; once the manager is gone its events say nothing more.
  ads::BannerView* self = &v;
  // A raw pointer is captured because this callback is stored in the view itself: a captured
  // shared_ptr would make the view own itself and never be freed.
  v.onLoaded = [m, self] {
    if (m) Log::info("Banner view loaded an ad with response : " + (self->responseInfo() ? self->responseInfo()->text() : ""));
  };
  v.onLoadFailed = [m](const ads::AdError& e) {
    if (m) Log::write(LogLevel::error, "Banner view failed to load an ad with error : " + e.text(), e.expected());
  };
  v.onPaid = [m](const ads::AdValue& value) {
    if (m) Log::infof("Banner view paid {} {}.", value.micros, value.currency);
  };
  v.onImpression = [m, seen] {
    if (!m) return;
    Log::info("Banner view recorded an impression.");
    countUp(adCounts(m->engine()).*seen);
  };
  v.onClicked = [m] {
    if (m) Log::info("Banner view was clicked.");
  };
  v.onOpened = [m] {
    if (m) Log::info("Banner view full screen content opened.");
  };
  v.onClosed = [m] {
    if (m) Log::info("Banner view full screen content closed.");
  };
}

// The identifier a new view is made with; "" (after an error line) when the list has no such
// entry, and then no view is made.
std::string viewId(const std::vector<std::string>& ids, int index, bool test) {
  // Test mode returns before the index check, so it works with an empty list.
  if (test) return ads::testAdUnitId(ads::Format::banner);
  // With two entries, indexes 0 and 1 pass, while -1 and 2 give the error line and an empty
  // string.
  SF_FAIL_IF_V(index < 0 || index >= int(ids.size()), {},
               "Banner view not created: no ad unit id at index {} (the list has {})", index, ids.size());
  return ids[size_t(index)];
}

void load(View& view) {
  Log::info("Loading banner ad.");
  view->load(ads::AdRequest{});
}

// Takes the pointer by reference so that the reset empties the wrapper's own field.
void destroyView(View& view) {
  if (!view) return;
  Log::info("Destroying banner view.");
  view->destroy();
  view.reset();
}

void showView(const View& view) {
  if (!view) return;
  Log::info("Showing banner view.");
  view->show();
}

void hideView(const View& view) {
  if (!view) return;
  Log::info("Hiding banner view.");
  view->hide();
}

void logResponse(const View& view) {
  if (view && view->responseInfo()) Log::info(view->responseInfo()->text());
}

}  // namespace

// ---------------------------------------------------------------- banner

void BannerAds::LoadAd(BannerAdType adType, ads::AdPosition position, int index) {
  if (!_bannerView) CreateBannerView(adType, position, index);
  // Checked again because creation gives no view without a manager, an SDK or an identifier.
  if (_bannerView) load(_bannerView);
}

void BannerAds::CreateBannerView(BannerAdType bannerType, ads::AdPosition position, int bannerAdIndex) {
  ads::AdsSdk* sdk = manager ? manager->sdk() : nullptr;
  if (!sdk) return;
  const std::string id = viewId(admobBannerIds, bannerAdIndex, testBannerAd);
  if (id.empty()) return;
  Log::info("Creating banner view.");
  // The old view goes only now, with the SDK and the identifier in hand: a call that fails earlier
  // leaves it in place.
  DestroyAd();
  const ads::AdSize size = bannerType == BannerAdType::SimpleBanner
                               ? ads::AdSize::banner()
                               : sdk->anchoredAdaptiveBannerSize(ads::AdSize::kFullWidth);
  _bannerView = sdk->createBannerView(id, size, position);
  // Subscribed before LoadAd calls load, so the first ad's events are already heard.
  subscribe(*_bannerView, manager, &AdCounts::bannerImpressions);
  Log::info("Banner view created.");
}

void BannerAds::ShowAd() { showView(_bannerView); }
void BannerAds::HideAd() { hideView(_bannerView); }
void BannerAds::DestroyAd() { destroyView(_bannerView); }
void BannerAds::LogResponseInfo() { logResponse(_bannerView); }

// ---------------------------------------------------------------- medium rectangle

void RectangleAds::LoadAd(ads::AdPosition position) {
  if (!_rectangleView) CreateBannerView(position, 0);
  if (!_rectangleView) return;
  load(_rectangleView);
  // Hidden with its panel, it would otherwise stay hidden for ever: the game has no other show.
  if (!_rectangleView->visible()) ShowAd();
}

// Follows the strip's order: the old view is given up only once an identifier is found.
void RectangleAds::CreateBannerView(ads::AdPosition position, int bannerAdidIndex) {
  ads::AdsSdk* sdk = manager ? manager->sdk() : nullptr;
  if (!sdk) return;
  const std::string id = viewId(admobRectangleIds, bannerAdidIndex, testRectangleAds);
  if (id.empty()) return;
  Log::info("Creating banner view.");
  DestroyAd();
  _rectangleView = sdk->createBannerView(id, ads::AdSize::mediumRectangle(), position);
  subscribe(*_rectangleView, manager, &AdCounts::rectangleImpressions);
}

void RectangleAds::ShowAd() { showView(_rectangleView); }
void RectangleAds::HideAd() { hideView(_rectangleView); }
void RectangleAds::DestroyAd() { destroyView(_rectangleView); }
void RectangleAds::LogResponseInfo() { logResponse(_rectangleView); }

}  // namespace sf
