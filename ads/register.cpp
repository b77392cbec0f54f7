/*
 * Describes the ads manager to the designer-data registry: two enumerations, a record for each of
 * the five ad formats, the manager itself and the rectangle's panel behaviour. Each entry pairs a
 * text name with a C++ member or value. The text is what the registry knows, so a member can be
 * renamed in C++ without touching the data as long as its string stays the same.
 */
#include "ads/register.h"

#include "ads/mobile_ads_manager.h"
#include "ads/rectangular_script.h"
#include "platform/data/registry.h"

namespace sf {

void registerAdsManagerTypes(Registry& reg) {
  // Values are tied to their names one by one, so the order of the C++ enumerators does not matter
  // here. A new enumerator needs its own line before the registry has a name for it.
  reg.enumeration<ads::AdPosition>("AdPosition")
      .value("top", ads::AdPosition::top)
      .value("bottom", ads::AdPosition::bottom)
      .value("topLeft", ads::AdPosition::topLeft)
      .value("topRight", ads::AdPosition::topRight)
      .value("bottomLeft", ads::AdPosition::bottomLeft)
      .value("bottomRight", ads::AdPosition::bottomRight)
      .value("center", ads::AdPosition::center);
  reg.enumeration<BannerAdType>("BannerAdType")
      .value("SimpleBanner", BannerAdType::SimpleBanner)
      .value("SmartBanner", BannerAdType::SmartBanner);

  // rewardedIndex is entered with state instead of field, which keeps it apart from the id list
  // and the test switch; initAdIndex below is treated the same way.
  reg.record<RewardedAds>("RewardedAds")
      .field("rewardedAdIds", &RewardedAds::rewardedAdIds)
      .field("useTestAds", &RewardedAds::useTestAds)
      .state("rewardedIndex", &RewardedAds::rewardedIndex);
  // The key is spelled interstialAdsIds, exactly like the member, and data must spell it that way
  // too.
  reg.record<InterstitialAds>("InterstitialAds")
      .field("interstialAdsIds", &InterstitialAds::interstialAdsIds)
      .field("useTestAds", &InterstitialAds::useTestAds)
      .state("initAdIndex", &InterstitialAds::initAdIndex);
  reg.record<AppOpenAds>("AppOpenAds")
      .field("admobAppOpenId", &AppOpenAds::admobAppOpenId)
      .field("testAppOpen", &AppOpenAds::testAppOpen);
  reg.record<BannerAds>("BannerAds")
      .field("admobBannerIds", &BannerAds::admobBannerIds)
      .field("testBannerAd", &BannerAds::testBannerAd);
  reg.record<RectangleAds>("RectangleAds")
      .field("admobRectangleIds", &RectangleAds::admobRectangleIds)
      .field("testRectangleAds", &RectangleAds::testRectangleAds);

  // The fields are the manager's public settings and its reward event; the ops are the calls the
  // game may make by name. InitializeMobileAds and OnAppStateChanged are left out, so they can be
  // reached from C++ only.
  reg.type<MobileAdsManager>()
      .field("privacyPolicyLink", &MobileAdsManager::privacyPolicyLink)
      .field("appOpenAds", &MobileAdsManager::appOpenAds)
      .field("bannerAds", &MobileAdsManager::bannerAds)
      .field("interstitialAd", &MobileAdsManager::interstitialAd)
      .field("rectangleAds", &MobileAdsManager::rectangleAds)
      .field("rewardedAd", &MobileAdsManager::rewardedAd)
      .field("tagForChildren", &MobileAdsManager::tagForChildren)
      .field("mainMenuBannerAdPosition", &MobileAdsManager::mainMenuBannerAdPosition)
      .field("rectangleAdPosition", &MobileAdsManager::rectangleAdPosition)
      .field("gamePlayBannerAdPosition", &MobileAdsManager::gamePlayBannerAdPosition)
      .field("mainMenuBannerAdType", &MobileAdsManager::mainMenuBannerAdType)
      .field("gamePlayBannerAdType", &MobileAdsManager::gamePlayBannerAdType)
      .field("applicationIdentifier", &MobileAdsManager::applicationIdentifier)
      .field("storeHost", &MobileAdsManager::storeHost)
      .field("onRewardedAdComplete", &MobileAdsManager::onRewardedAdComplete)
      .op("ShowRewardedAd", &MobileAdsManager::ShowRewardedAd)
      .op("IsRewardedAvailable", &MobileAdsManager::IsRewardedAvailable)
      .op("ReRequestRewardedAd", &MobileAdsManager::ReRequestRewardedAd)
      .op("RequestRewarded", &MobileAdsManager::RequestRewarded)
      .op("ShowInterstitial", &MobileAdsManager::ShowInterstitial)
      .op("MainMenuBannerAdRequest", &MobileAdsManager::MainMenuBannerAdRequest)
      .op("GamePlayBannerAdRequest", &MobileAdsManager::GamePlayBannerAdRequest)
      .op("LoadRectangle", &MobileAdsManager::LoadRectangle)
      .op("HideRectangle", &MobileAdsManager::HideRectangle)
      .op("ShowPrivacy", &MobileAdsManager::ShowPrivacy)
      .op("Rateus", &MobileAdsManager::Rateus);
  // Has no fields or ops to list, since it works through its activation alone.
  reg.type<RectangularScript>();
}

}  // namespace sf
