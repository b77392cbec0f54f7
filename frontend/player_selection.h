#pragma once
// The character selection of the main menu: browse the characters (skins) on two preview
// models, buy locked ones with wallet cash, earn 200 for a rewarded video while the panel is
// open, and choose the one to play with. In play, PlayerTex dresses the player character's two
// models in the chosen skin. Unlock keys and the choice live in the preference store.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/engine/asset.h"
#include "platform/engine/object.h"
#include "state/inventory.h"
#include "state/records/records.h"

namespace sf {

class InventoryObject;
class MobileAdsManager;
class Material;
class MeshRenderer;
class Slider;
class Text;

// One character of the selection, in browsing order.
struct Characters {
  SF_RECORD(Characters, Body, price, islock)
  SF_RECORD_STATE(islock)
  Handle<SceneObject> Body;  // not read
  std::int32_t price = 0;       // wallet cash
  bool islock = true;           // cleared when the character's unlock key holds 1
};

// A character's record (shown nowhere yet).
class CharSpecs : public Asset {
  SF_ASSET(CharSpecs)
 public:
  static void describe(TypeBuilder<Self>& t);

  std::string char_name;
  float speed = 0;
  float health = 0;
};

// One in-play skin: the first material is worn.
struct Mats {
  SF_RECORD(Mats, mats)
  std::vector<Material*> mats;
};

class PlayerSelection : public Component {
  SF_COMPONENT(PlayerSelection)
 public:
  static void describe(TypeBuilder<Self>& t);

  static constexpr int kVideoReward = 200;
  static constexpr double kSwitchSeconds = 2.0;
  static constexpr const char* kPlayScene = "GamePlay";
  static constexpr const char* kSelectedKey = "SelectedPlayer";
  // The unlock key of character i: "UnlockedCharacter" followed by i in decimal.
  static std::string unlockKey(int i);

  std::vector<Characters> character;
  Handle<SceneObject> _leftBtn;  // not read
  Handle<SceneObject> _RightBtn;  // not read
  Handle<SceneObject> _BuyBtn;
  Handle<SceneObject> unlockPanel;
  Handle<SceneObject> notenoughCash;
  Handle<SceneObject> LevelSelection_Panel;  // not read
  Handle<SceneObject> priceBar;  // its first child's label shows the price
  Handle<SceneObject> playButton;  // not read
  Handle<SceneObject> playerSelection_panel;
  Handle<SceneObject> _SelectBtn;
  Handle<SceneObject> modeSelection;  // not read
  Handle<SceneObject> mainMenu;
  Handle<Text> coinTxt;
  Handle<Slider> health_bar;  // not filled
  Handle<Slider> speed_bar;   // not filled
  Handle<MeshRenderer> malecharacter;
  Handle<MeshRenderer> femalecharacter;
  std::vector<Material*> mats;  // preview material of each character
  std::vector<CharSpecs*> characterSpecs;  // not read
  Item item;
  InventoryObject* cashInventory = nullptr;
  std::int32_t playerCoins = 0;
  Handle<Slider> loadingbar;
  Handle<SceneObject> loadingpanel;

  void onActivated() override;
  void onDeactivated() override;

  void ToggleCharacter(int charNo);
  void checkforlock();
  void ButbtnPanel();
  void BuyBtn();
  void Selectbtn();
  void PlayBtn();
  void BackBtn();
  void showadd();
  void GiveReward();
  void DoLoadingAnimation(SceneObject* target);

  int shown() const { return CharacterCount; }

 private:
  bool valid(int i, const char* what) const;
  bool unlocked(int i) const;
  void readLocks();
  void showCoins();
  void dress(int i);
  Routine LoadingAnimation(Handle<SceneObject> target);

  std::int32_t CharacterCount = 0;
  Handle<MobileAdsManager> listening_;  // whose reward event GiveReward listens to
};

// Dresses the play character's two models in the chosen skin when play starts.
class PlayerTex : public Component {
  SF_COMPONENT(PlayerTex)
 public:
  static void describe(TypeBuilder<Self>& t);

  Handle<MeshRenderer> malePlayer;
  Handle<MeshRenderer> femalePlayer;
  std::vector<Mats> playerMat;  // by character index

  void onFirstActivated() override;
};

}  // namespace sf
