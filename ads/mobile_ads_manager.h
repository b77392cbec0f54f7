#pragma once
// The game's one entry to advertising. When it starts it gathers the user's consent, initialises
// the SDK once consent allows ads and loads the full-screen formats; it shows an app-open ad
// each time the game comes back to the foreground; and it offers the game a few operations:
// rewarded videos (with one onRewardedAdComplete per granted reward), interstitials, the
// main-menu and gameplay banners, the medium rectangle, the privacy options and the store page.
//
// Its object survives scene loads. A second manager that a later scene brings is discarded when
// it is created, with its object, and the first stays. What the game calls static (the manager
// Instance found, the initialisation state) belongs to the running engine, so every engine, and
// every test, starts afresh.
#include <optional>
#include <string>
#include <vector>

#include "ads/banner_ads.h"
#include "ads/full_screen_ads.h"
#include "platform/ads/sdk.h"
#include "platform/engine/event.h"
#include "platform/engine/object.h"
#include "state/play_ads.h"
#include "state/stats.h"

namespace sf {

// What the run's ads did, for the balance report: full-screen ads opened by format, banner
// and rectangle impressions, and the rewards granted.
struct AdCounts {
  int interstitials = 0;
  int rewardedVideos = 0;
  int appOpens = 0;
  int bannerImpressions = 0;
  int rectangleImpressions = 0;
  int rewards = 0;
};

inline AdCounts& adCounts(Engine& e) { return runCounts<AdCounts>(e); }

// Adds the ads the manager's wrappers hold (loaded, ready, shown) to the dump of what a
// player hears and sees.
void addAdsToServiceDumps();

class MobileAdsManager : public Component, public PlayAds {
  SF_COMPONENT(MobileAdsManager)
 public:
  std::string privacyPolicyLink;  // opened by ShowPrivacy
  AppOpenAds appOpenAds;
  BannerAds bannerAds;
  InterstitialAds interstitialAd;
  RectangleAds rectangleAds;
  RewardedAds rewardedAd;
  bool tagForChildren = false;  // every request child-directed
  ads::AdPosition mainMenuBannerAdPosition = ads::AdPosition::bottom;
  ads::AdPosition rectangleAdPosition = ads::AdPosition::center;
  ads::AdPosition gamePlayBannerAdPosition = ads::AdPosition::bottom;
  BannerAdType mainMenuBannerAdType = BannerAdType::SmartBanner;
  BannerAdType gamePlayBannerAdType = BannerAdType::SimpleBanner;
  // The application's own identifier and the store's host: Rateus opens
  // https://<storeHost>/store/apps/details?id=<applicationIdentifier>.
  std::string applicationIdentifier;
  std::string storeHost;
  // Raised once for every reward a rewarded video grants, with no data. Listeners added with an
  // owner end with it (the manager outlives the scenes of the features that listen).
  Event<> onRewardedAdComplete;

  // The remembered manager, or the first one found in the loaded scenes (then remembered); none
  // after the log line "Cannot Find Object of TYpe MobileAdsManager".
  static MobileAdsManager* Instance();
  // The SDK's initialisation: none = not started, false = under way, true = done.
  static std::optional<bool> isInitialized();

  static void describe(TypeBuilder<Self>& t);

  void onCreated() override;
  void onFirstActivated() override;
  void onDestroyed() override;

  void ShowRewardedAd();
  bool IsRewardedAvailable();
  // A full load of rewarded ads 3 seconds from now; every call schedules one more.
  void ReRequestRewardedAd();
  void RequestRewarded();
  void ShowInterstitial() override;
  void MainMenuBannerAdRequest();
  void GamePlayBannerAdRequest() override;
  void LoadRectangle();
  void HideRectangle();
  void ShowPrivacy();
  void Rateus();

  void InitializeMobileAds();
  void OnAppStateChanged(ads::AppState state);

  // The SDK of this run (the consent component is part of it), or null.
  ads::AdsSdk* sdk() const;
  // Banner and rectangle requests that wait for the SDK's initialisation.
  size_t deferredRequests() const { return deferred_.size(); }

 private:
  enum class Request { mainMenuBanner, gamePlayBanner, rectangle };
  void consentGathered(const std::optional<ads::AdError>& error);
  void initialised(const std::optional<ads::InitStatus>& status);
  void run(Request r);
  void request(Request r);

  bool discarded_ = false;
  ads::AdsSdk* listening_ = nullptr;  // the SDK whose application state this manager hears
  int appStateListener_ = 0;
  std::vector<Request> deferred_;
};

}  // namespace sf
