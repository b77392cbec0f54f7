/*
 * Owns the ad wrappers and takes the ads SDK from consent to running ads. Activation starts the
 * consent request, and as soon as the consent status allows it the SDK is initialised; its answer
 * starts the full-screen loads and then runs the banner requests that had to wait. The
 * initialisation state and the current manager are kept per engine, so they outlast a single
 * manager object. SDK callbacks that need the manager hold a handle instead of a plain pointer,
 * since an answer may come after the manager is gone. The last part adds the wrappers' state to
 * the service dumps.
 */
#include "ads/mobile_ads_manager.h"

#include <algorithm>

#include "platform/data/dump.h"
#include "platform/data/registry.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/services/device.h"

namespace sf {

SF_REGISTER_TYPE(MobileAdsManager);

void MobileAdsManager::describe(TypeBuilder<MobileAdsManager>& t) {
  t.fields(SF_MEMBERS(privacyPolicyLink, appOpenAds, bannerAds, interstitialAd, rectangleAds, rewardedAd, tagForChildren,
                      mainMenuBannerAdPosition, rectangleAdPosition, gamePlayBannerAdPosition, mainMenuBannerAdType,
                      gamePlayBannerAdType, applicationIdentifier, storeHost, onRewardedAdComplete))
      .ops(SF_MEMBERS(ShowRewardedAd, IsRewardedAvailable, ReRequestRewardedAd, RequestRewarded, ShowInterstitial,
                      MainMenuBannerAdRequest, GamePlayBannerAdRequest, LoadRectangle, HideRectangle, ShowPrivacy,
                      Rateus));
}

namespace {

// The manager's statics, kept as a service of the engine they belong to.
struct AdsManagerStatics {
  Handle<MobileAdsManager> instance;
  // Empty means not started or failed, false means in progress, true means ready.
  std::optional<bool> isInitialized;
};

AdsManagerStatics& statics(Engine& e) { return e.serviceMade<AdsManagerStatics>(); }

bool allowsAds(ads::ConsentStatus s) { return s == ads::ConsentStatus::obtained || s == ads::ConsentStatus::notRequired; }

// The game manager of the play scene reaches the manager through its Instance accessor.
[[maybe_unused]] const bool kPlayAdsFinder = (PlayAds::setFinder([]() -> PlayAds* { return MobileAdsManager::Instance(); }), true);

}  // namespace

// Uses the cached manager if it still lives, else searches the engine's objects and caches the
// first one found. Null when there is no current engine or no manager.
MobileAdsManager* MobileAdsManager::Instance() {
  Engine* e = Engine::current();
  if (!e) return nullptr;
  AdsManagerStatics& s = statics(*e);
  if (MobileAdsManager* m = s.instance) return m;
  for (SceneObject* o : e->allObjects())
    for (MobileAdsManager* m : o->getAll<MobileAdsManager>())
      if (!m->discarded_) {
        s.instance = m;
        return m;
      }
  Log::info("Cannot Find Object of TYpe MobileAdsManager");
  return nullptr;
}

std::optional<bool> MobileAdsManager::isInitialized() {
  Engine* e = Engine::current();
  return e ? statics(*e).isInitialized : std::nullopt;
}

ads::AdsSdk* MobileAdsManager::sdk() const { return engine().service<ads::AdsSdk>(); }

void MobileAdsManager::onCreated() {
  if (Instance() != this) {
    // Set before destroy, so that a search by Instance() passes over this object even while the
    // engine still lists it.
    discarded_ = true;
    Log::info("A second MobileAdsManager is discarded; the first one stays.");
    engine().destroy(&object());
    return;
  }
  object().keepAcrossLoads();
  for (Handle<MobileAdsManager>* h : {&appOpenAds.manager, &bannerAds.manager, &interstitialAd.manager,
                                      &rectangleAds.manager, &rewardedAd.manager})
    *h = this;
}

void MobileAdsManager::onFirstActivated() {
  ads::AdsSdk* s = sdk();
  SF_FAIL_IF(!s, "MobileAdsManager: this run has no ads SDK, so no ads are shown");
  s->setAppPauseOnFullScreen(true);
  // The callbacks change the wrappers' lists without a lock, so they must arrive on the main
  // thread.
  s->setEventsOnMainThread(true);
  // Consent given earlier (or not needed here): ads start at once.
  if (allowsAds(s->consentStatus())) InitializeMobileAds();
  Log::info("Gathering consent.");
  Handle<MobileAdsManager> self(this);
  s->gatherConsent([self](const std::optional<ads::AdError>& error) {
    if (self) self->consentGathered(error);
  });
  listening_ = s;
  appStateListener_ = s->addAppStateListener([self](ads::AppState state) {
    if (self) self->OnAppStateChanged(state);
  });
}

void MobileAdsManager::onDestroyed() {
  // The kept pointer is only compared until it matches the engine's present SDK, so an SDK that is
  // gone is not called.
  if (listening_ && listening_ == sdk()) listening_->removeAppStateListener(appStateListener_);
  listening_ = nullptr;
}

void MobileAdsManager::consentGathered(const std::optional<ads::AdError>& error) {
  if (error)
    Log::error("Failed to gather consent with error: " + error->text());
  else
    Log::info("Consent updated.");
  // The status decides, not the error: consent from earlier still allows ads when this update
  // fails. If activation has already started initialisation, the call returns at once.
  if (ads::AdsSdk* s = sdk(); s && allowsAds(s->consentStatus())) InitializeMobileAds();
}

void MobileAdsManager::InitializeMobileAds() {
  AdsManagerStatics& st = statics(engine());
  // Tests for a value, not for true: false also stops here, so a run in progress is not started
  // twice. After a failure the state is empty and a new try gets through.
  if (st.isInitialized) return;
  ads::AdsSdk* s = sdk();
  if (!s) return;
  // Must come before initialize: set afterwards, it would overwrite the result of an answer given
  // during the call.
  st.isInitialized = false;
  if (tagForChildren) s->setRequestConfiguration({ads::ChildDirected::yes});
  Log::info("Initializing the mobile ads SDK.");
  Handle<MobileAdsManager> self(this);
  Engine* e = &engine();  // the SDK answering lives in it
  // The result is recorded even if this manager is gone; otherwise the state would stay false and
  // block later initialisation and banner requests.
  s->initialize([self, e](const std::optional<ads::InitStatus>& status) {
    if (self)
      self->initialised(status);
    else
      statics(*e).isInitialized = status ? std::optional<bool>(true) : std::nullopt;
  });
}

void MobileAdsManager::initialised(const std::optional<ads::InitStatus>& status) {
  AdsManagerStatics& st = statics(engine());
  if (!status) {
    Log::error("Mobile ads SDK initialization failed.");
    st.isInitialized.reset();
    return;
  }
  for (const auto& [name, adapter] : status->adapters)
    Log::infof("Adapter {} is {}", name, ads::adapterStateName(adapter.state));
  Log::info("Mobile ads SDK initialization complete.");
  // True before the loads: RewardedAds::ShowAd reads this state to decide whether it may retry,
  // and request() to decide whether to wait.
  st.isInitialized = true;
  interstitialAd.LoadAds();
  rewardedAd.LoadAds();
  appOpenAds.LoadAppOpenAds();
  // The exchange empties the list first, so the waiting requests run once, in the order asked, and
  // nothing done by run can disturb the loop.
  for (Request r : std::exchange(deferred_, {})) run(r);
}

void MobileAdsManager::OnAppStateChanged(ads::AppState state) {
  Log::info(std::string("App State changed to : ") + ads::appStateName(state));
  if (state == ads::AppState::foreground) appOpenAds.ShowAppOpenAd();
}

void MobileAdsManager::ShowRewardedAd() { rewardedAd.ShowAd(); }

bool MobileAdsManager::IsRewardedAvailable() { return rewardedAd.IsRewardedAvailable(); }

void MobileAdsManager::ReRequestRewardedAd() {
  schedule("RequestRewarded", 3, [this] { RequestRewarded(); });
}

void MobileAdsManager::RequestRewarded() { rewardedAd.LoadAds(); }

void MobileAdsManager::ShowInterstitial() { interstitialAd.ShowInterstitial(); }

void MobileAdsManager::MainMenuBannerAdRequest() { request(Request::mainMenuBanner); }

void MobileAdsManager::GamePlayBannerAdRequest() { request(Request::gamePlayBanner); }

void MobileAdsManager::LoadRectangle() { request(Request::rectangle); }

void MobileAdsManager::HideRectangle() {
  // A rectangle still waiting for the SDK goes with its panel.
  std::erase(deferred_, Request::rectangle);
  rectangleAds.HideAd();
}

void MobileAdsManager::request(Request r) {
  // Before consent and initialisation allow ads, a request would only fail (and a banner is
  // never asked for again): it waits for the SDK instead.
  if (statics(engine()).isInitialized != true) {
    Log::info("The banner request waits for the ads SDK's initialisation.");
    deferred_.push_back(r);
    return;
  }
  run(r);
}

void MobileAdsManager::run(Request r) {
  switch (r) {
    // The last argument is the entry in the banner identifiers. Menu and game scene share one
    // view, so whichever request creates it fixes its entry, 0 or 1.
    case Request::mainMenuBanner: bannerAds.LoadAd(mainMenuBannerAdType, mainMenuBannerAdPosition, 0); break;
    case Request::gamePlayBanner: bannerAds.LoadAd(gamePlayBannerAdType, gamePlayBannerAdPosition, 1); break;
    case Request::rectangle: rectangleAds.LoadAd(rectangleAdPosition); break;
  }
}

void MobileAdsManager::ShowPrivacy() {
  if (auto* opener = engine().service<AddressOpener>()) opener->open(privacyPolicyLink);
  if (ads::AdsSdk* s = sdk())
    s->showPrivacyOptionsForm([](const std::optional<ads::AdError>& error) {
      if (error) Log::error("Failed to show consent privacy form with error: " + error->text());
    });
}

void MobileAdsManager::Rateus() {
  if (auto* opener = engine().service<AddressOpener>())
    opener->open("https://" + storeHost + "/store/apps/details?id=" + applicationIdentifier);
}

}  // namespace sf

namespace sf {
namespace {

// Empty slots are left out, so a place in the output is not a slot number: a list of ad, empty, ad
// gives two entries.
template <class Ads>
nlohmann::json fullScreen(const std::vector<std::shared_ptr<Ads>>& list) {
  nlohmann::json out = nlohmann::json::array();
  for (const auto& ad : list)
    if (ad) out.push_back({{"adUnitId", ad->adUnitId()}, {"ready", ad->canShow()}});
  return out;
}

nlohmann::json view(const std::shared_ptr<ads::BannerView>& v) {
  if (!v || v->destroyed()) return nullptr;
  return {{"adUnitId", v->adUnitId()}, {"loaded", v->loaded()}, {"visible", v->visible()}};
}

}  // namespace

void addAdsToServiceDumps() {
  addServicesSection("ads", [](const Engine& e) -> nlohmann::json {
    // Searches the given engine instead of calling Instance(), which would use the current engine,
    // cache its find and log a miss.
    const MobileAdsManager* m = nullptr;
    for (const SceneObject* o : e.allObjects())
      if (const auto* found = o->get<MobileAdsManager>(); found && !o->destroyed()) m = found;
    if (!m) return nullptr;
    return {{"rewarded", fullScreen(m->rewardedAd.rewardedAds)},
            {"interstitial", fullScreen(m->interstitialAd.interstialAds)},
            {"appOpen", fullScreen(m->appOpenAds.appOpenAds)},
            {"banner", view(m->bannerAds._bannerView)},
            {"rectangle", view(m->rectangleAds._rectangleView)}};
  });
}

}  // namespace sf
