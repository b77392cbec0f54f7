#pragma once
// The main menu: restores the volume and shows the menu with its banner when it starts; plays
// the game behind the loading bar (no interstitial on the very first play), switches to the
// character selection behind a 2-second loading animation, rates the game, opens the privacy
// options, and leaves through the exit panel.
#include <memory>
#include <string>

#include "ads/daily_reward.h"
#include "platform/engine/object.h"
#include "state/inventory.h"
#include "state/records/records.h"

namespace sf {

class AudioManager;
class InventoryObject;
class SceneLoad;
class Slider;

class MainMenu : public Component, public RewardWallet {
  SF_COMPONENT(MainMenu)
 public:
  static void describe(TypeBuilder<Self>& t);

  static constexpr const char* kPlayScene = "Gameplay";
  static constexpr float kBarScale = 112.f;      // load progress -> bar value
  static constexpr double kSwitchSeconds = 2.0;  // the loading animation between panels

  Handle<SceneObject> mainMenu;
  Handle<SceneObject> PlayerSelection;
  Handle<SceneObject> levelSelection;  // not read
  Handle<SceneObject> modeSelection;   // not read
  Handle<SceneObject> exitPanel;
  Handle<Slider> loadingbar;
  Handle<SceneObject> loadingpanel;
  Item item;  // read by the daily-reward claim
  InventoryObject* cashInventory = nullptr;

  void onFirstActivated() override;

  void PlayGame();
  void CharacterSelection();
  void DoLoadingAnimation(SceneObject* target);
  void BackBtn();
  void Exitbtn();
  void Quit();
  void OpenUrl(std::string url);
  void RateUs();
  void OpenPrivacyPolicy();

  const Item& cashItem() const override { return item; }
  InventoryObject* cashWallet() const override { return cashInventory; }

  // The play scene's load once started (null before).
  const std::shared_ptr<SceneLoad>& playLoad() const { return playLoad_; }
  // The bar's value for a load progress (the bar clamps it to its range).
  static float barValue(float progress);

 private:
  void click();
  void interstitial();
  Routine LoadPlayScene();
  Routine LoadingAnimation(Handle<SceneObject> target);

  Handle<AudioManager> aud;
  std::shared_ptr<SceneLoad> playLoad_;
  bool warnedSound_ = false;
};

}  // namespace sf
