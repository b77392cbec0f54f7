/*
 * Runs the main menu's buttons: starting the play scene, moving between the menu and the character
 * selection, and handing links, rating and privacy to other services. PlayGame() hides the menu
 * and starts LoadPlayScene(), which feeds the bar from the real load progress. Panel changes go
 * through DoLoadingAnimation() instead, where the bar merely rises for a fixed time. Services, ads
 * and sound are looked up and skipped when absent, so the menu also works without them.
 */
#include "frontend/main_menu.h"

#include <cmath>

#include "ads/mobile_ads_manager.h"
#include "frontend/loading_panel.h"
#include "frontend/audio_manager.h"
#include "platform/data/registry.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/services/audio.h"
#include "platform/services/device.h"
#include "platform/services/preferences.h"
#include "platform/ui/tween.h"
#include "platform/ui/widgets.h"

namespace sf {

SF_REGISTER_TYPE(MainMenu);

void MainMenu::describe(TypeBuilder<MainMenu>& t) {
  t.fields(SF_MEMBERS(mainMenu, PlayerSelection, levelSelection, modeSelection, exitPanel, loadingbar, loadingpanel, item,
                      cashInventory))
      .state(SF_MEMBERS(aud))
      .ops(SF_MEMBERS(PlayGame, CharacterSelection, DoLoadingAnimation, BackBtn, Exitbtn, Quit, OpenUrl, RateUs,
                      OpenPrivacyPolicy));
}

using loading::setActive;

// Rounds down to whole steps, so the bar never shows more than has been loaded.
float MainMenu::barValue(float progress) { return std::floor(progress * kBarScale); }

void MainMenu::onFirstActivated() {
  // A stored volume of 0 counts as never set: the output's own volume is stored instead.
  PreferenceStore* prefs = engine().service<PreferenceStore>();
  Audio* audio = engine().service<Audio>();
  if (prefs && audio) {
    if (prefs->getFloat("Sound") == 0.f) prefs->setFloat("Sound", audio->masterVolume());
    audio->setMasterVolume(prefs->getFloat("Sound"));
  }
  setActive(mainMenu, true);
  if (MobileAdsManager* ads = MobileAdsManager::Instance()) ads->MainMenuBannerAdRequest();
  if (CursorLock* lock = engine().service<CursorLock>()) lock->setMode(CursorLockMode::none);
  aud = AudioManager::instance;
}

void MainMenu::click() {
  if (AudioManager* a = aud) {
    a->ButtonClick();
  } else if (!warnedSound_) {
    // Warns once and not at every click.
    warnedSound_ = true;
    Log::info("MainMenu: no AudioManager in the scene, so its buttons make no sound");
  }
}

void MainMenu::interstitial() {
  if (MobileAdsManager* ads = MobileAdsManager::Instance()) ads->interstitialAd.ShowInterstitial();
}

void MainMenu::PlayGame() {
  // The flag is stored at the first play and read at later ones. Without a preference store no
  // interstitial is shown, as a first play could not be told from a later one.
  PreferenceStore* prefs = engine().service<PreferenceStore>();
  // The very first play from the menu goes without an interstitial.
  if (prefs && prefs->getInt("ftmm") != 0)
    interstitial();
  else if (prefs)
    prefs->setInt("ftmm", 1);
  setActive(mainMenu, false);
  click();
  startRoutine(LoadPlayScene());
}

Routine MainMenu::LoadPlayScene() {
  setActive(loadingpanel, true);
  playLoad_ = engine().loadSceneAsync(kPlayScene);
  // A second owner: the routine is suspended between frames, and this keeps the load it is
  // watching alive even if playLoad_ is replaced meanwhile.
  std::shared_ptr<SceneLoad> op = playLoad_;
  while (!op->done()) {
    if (loadingbar) loadingbar->setValue(barValue(op->progress()));
    co_await nextFrame();
  }
  // Still here: the play scene did not load. The menu comes back instead of an endless bar.
  if (!op->status()) {
    loading::playSceneFailed(engine(), "MainMenu", op->status().error());
    // Undoes what PlayGame() and the start of this routine did, so the player can try again.
    setActive(loadingpanel, false);
    setActive(mainMenu, true);
  }
}

void MainMenu::CharacterSelection() {
  click();
  DoLoadingAnimation(PlayerSelection);
}

void MainMenu::DoLoadingAnimation(SceneObject* target) { startRoutine(LoadingAnimation(target)); }

// The target is held by handle and not by plain pointer because the object may be destroyed during
// the wait; end() then skips it.
Routine MainMenu::LoadingAnimation(Handle<SceneObject> target) {
  loading::begin(loadingpanel, loadingbar, kSwitchSeconds);
  co_await waitSeconds(kSwitchSeconds);
  loading::end(loadingpanel, target);
  // Back to the menu: the menu stays and the character selection it came from closes (hiding
  // the menu just shown would leave a blank screen).
  if (target.get() == mainMenu)
    setActive(PlayerSelection, false);
  else
    setActive(mainMenu, false);
}

void MainMenu::BackBtn() {
  click();
  // With mainMenu as the target, the routine closes PlayerSelection when the wait is over and
  // leaves the menu on.
  DoLoadingAnimation(mainMenu);
  interstitial();
}

// Leaves mainMenu switched on under the exit panel, and sets the engine speed to 1 whatever it was
// before.
void MainMenu::Exitbtn() {
  interstitial();
  setActive(exitPanel, true);
  engine().setSpeed(1);
}

void MainMenu::Quit() { engine().quit(); }

void MainMenu::OpenUrl(std::string url) {
  if (AddressOpener* opener = engine().service<AddressOpener>()) opener->open(url);
}

void MainMenu::RateUs() {
  if (MobileAdsManager* ads = MobileAdsManager::Instance()) ads->Rateus();
}

void MainMenu::OpenPrivacyPolicy() {
  if (MobileAdsManager* ads = MobileAdsManager::Instance()) ads->ShowPrivacy();
}

}  // namespace sf
