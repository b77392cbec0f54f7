#pragma once
// The on-screen formats: the banner strip of the main menu and the game scene, and the medium
// rectangle that comes with a panel. Each wrapper keeps at most one view: the first load
// request creates it, every later one loads a fresh ad into it. Every event of a view is
// written to the log.
#include <memory>
#include <string>
#include <vector>

#include "platform/ads/sdk.h"
#include "platform/engine/handle.h"

namespace sf {

class MobileAdsManager;

// The size kind of a banner: the standard size, or the anchored adaptive size at full width.
enum class BannerAdType { SimpleBanner = 0, SmartBanner = 1 };
SF_ENUM(BannerAdType, SimpleBanner, SmartBanner)

struct BannerAds {
  std::vector<std::string> admobBannerIds;  // entry 0: main menu, entry 1: game scene
  bool testBannerAd = false;
  std::shared_ptr<ads::BannerView> _bannerView;
  SF_RECORD(BannerAds, admobBannerIds, testBannerAd)

  // Creates the view if there is none, then loads a fresh ad into it (an existing view keeps
  // the size, position and identifier it was made with).
  void LoadAd(BannerAdType adType, ads::AdPosition position, int index);
  void CreateBannerView(BannerAdType bannerType, ads::AdPosition position, int bannerAdIndex);
  void ShowAd();
  void HideAd();
  void DestroyAd();
  void LogResponseInfo();

  Handle<MobileAdsManager> manager;
};

struct RectangleAds {
  std::vector<std::string> admobRectangleIds;  // only entry 0 is used
  bool testRectangleAds = false;
  std::shared_ptr<ads::BannerView> _rectangleView;
  SF_RECORD(RectangleAds, admobRectangleIds, testRectangleAds)

  // As the banner's, always at the medium rectangle size and with entry 0; a view hidden with
  // its panel is shown again.
  void LoadAd(ads::AdPosition position);
  void CreateBannerView(ads::AdPosition position, int bannerAdidIndex);
  void ShowAd();
  void HideAd();
  void DestroyAd();
  void LogResponseInfo();

  Handle<MobileAdsManager> manager;
};

}  // namespace sf
