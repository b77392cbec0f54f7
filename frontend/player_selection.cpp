/*
 * Runs the panel where a character is previewed, bought or chosen, and applies the choice to the
 * models in play. Activation loads the wallet, copies the unlock keys into the islock flags and
 * shows character 0; from then on CharacterCount is the index that browsing moves and that buying,
 * selecting and playing act on. playerCoins is a copy of the wallet amount that showCoins
 * refreshes, and checkforlock redraws the buttons after a change. The choice reaches PlayerTex
 * through the preference key kSelectedKey, so it must be stored before the play scene starts.
 */
#include "frontend/player_selection.h"

#include "ads/mobile_ads_manager.h"
#include "frontend/loading_panel.h"
#include "platform/data/registry.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/render/mesh.h"
#include "platform/save/file_io.h"
#include "platform/services/preferences.h"
#include "platform/ui/tween.h"
#include "platform/ui/widgets.h"
#include "state/inventory.h"
#include "state/sound_link.h"
#include "state/stats.h"

namespace sf {

SF_REGISTER_TYPE(CharSpecs);
SF_REGISTER_TYPE(PlayerSelection);
SF_REGISTER_TYPE(PlayerTex);

void CharSpecs::describe(TypeBuilder<CharSpecs>& t) { t.fields(SF_MEMBERS(char_name, speed, health)); }

void PlayerSelection::describe(TypeBuilder<PlayerSelection>& t) {
  t.fields(SF_MEMBERS(character, _leftBtn, _RightBtn, _BuyBtn, unlockPanel, notenoughCash, LevelSelection_Panel, priceBar,
                      playButton, playerSelection_panel, _SelectBtn, modeSelection, mainMenu, coinTxt, health_bar,
                      speed_bar, malecharacter, femalecharacter, mats, characterSpecs, item, cashInventory, loadingbar,
                      loadingpanel))
      .state(SF_MEMBERS(CharacterCount, playerCoins))
      .ops(SF_MEMBERS(ToggleCharacter, checkforlock, ButbtnPanel, BuyBtn, Selectbtn, PlayBtn, BackBtn, showadd,
                      GiveReward, DoLoadingAnimation));
}

void PlayerTex::describe(TypeBuilder<PlayerTex>& t) { t.fields(SF_MEMBERS(malePlayer, femalePlayer, playerMat)); }

using loading::setActive;

std::string PlayerSelection::unlockKey(int i) { return "UnlockedCharacter" + std::to_string(i); }

// Checks both lists, because dress indexes mats without a check of its own: with 5 characters and
// 4 materials, index 4 is refused.
bool PlayerSelection::valid(int i, const char* what) const {
  if (i >= 0 && i < int(character.size()) && i < int(mats.size())) return true;
  // A stale choice or fewer skins than keys: the models stay as they are.
  Log::errorf("PlayerSelection {}: no character {} ({} characters, {} preview materials)", what, i, character.size(),
              mats.size());
  return false;
}

// An index outside the list counts as locked, so callers can pass CharacterCount even when there
// are no characters.
bool PlayerSelection::unlocked(int i) const { return i >= 0 && i < int(character.size()) && !character[size_t(i)].islock; }

// Flags are only ever cleared here: a key that does not hold 1 leaves islock as it was.
void PlayerSelection::readLocks() {
  const PreferenceStore* prefs = engine().service<PreferenceStore>();
  for (size_t i = 0; i < character.size(); ++i)
    if (prefs && prefs->getInt(unlockKey(int(i))) == 1) character[i].islock = false;
}

void PlayerSelection::showCoins() {
  playerCoins = cashInventory ? cashInventory->firstAmount() : 0;
  if (coinTxt) coinTxt->text = std::to_string(playerCoins);
}

void PlayerSelection::dress(int i) {
  if (malecharacter) malecharacter->material = mats[size_t(i)];
  if (femalecharacter) femalecharacter->material = mats[size_t(i)];
}

void PlayerSelection::onActivated() {
  if (cashInventory) cashInventory->Load();
  showCoins();
  CharacterCount = 0;
  if (valid(0, "opening")) dress(0);
  // The first character needs no purchase, and its key has to be written before readLocks for its
  // flag to clear in this same pass.
  if (PreferenceStore* prefs = engine().service<PreferenceStore>()) prefs->setInt(unlockKey(0), 1);
  readLocks();
  checkforlock();
  // Rewards granted while the panel is open credit it; the listener ends with the panel.
  if (MobileAdsManager* ads = MobileAdsManager::Instance()) {
    ads->onRewardedAdComplete.add(*this, [this] { GiveReward(); });
    // Remembers which manager holds the listener, so deactivation unsubscribes from that one.
    listening_ = ads;
  }
}

void PlayerSelection::onDeactivated() {
  if (MobileAdsManager* ads = listening_) ads->onRewardedAdComplete.removeAll(*this);
  listening_.reset();
}

void PlayerSelection::checkforlock() {
  if (CharacterCount < 0 || CharacterCount >= int(character.size())) return;
  const Characters& c = character[size_t(CharacterCount)];
  if (c.islock) {
    setActive(_BuyBtn, true);
    setActive(_SelectBtn, false);
    // The price goes to the first child only; without a child, or a Text on it, the bar still
    // opens but no label is written.
    if (priceBar && !priceBar->children().empty())
      if (Text* label = priceBar->children().front()->get<Text>()) label->text = std::to_string(c.price);
    setActive(priceBar, true);
  } else {
    setActive(priceBar, false);
    setActive(_BuyBtn, false);
    setActive(_SelectBtn, true);
  }
}

// A locked character is still previewed and becomes CharacterCount, but the stored choice stays as
// it was.
void PlayerSelection::ToggleCharacter(int charNo) {
  sound::click();
  if (!valid(charNo, "browsing")) return;
  CharacterCount = charNo;
  // Browsing to an unlocked character chooses it at once.
  if (unlocked(charNo))
    if (PreferenceStore* prefs = engine().service<PreferenceStore>()) prefs->setInt(kSelectedKey, charNo);
  dress(charNo);
  checkforlock();
}

void PlayerSelection::ButbtnPanel() {
  sound::click();
  if (CharacterCount < 0 || CharacterCount >= int(character.size())) return;
  // Cash equal to the price is enough: at a price of 500, 500 coins open unlockPanel and 499 open
  // notenoughCash.
  setActive(playerCoins < character[size_t(CharacterCount)].price ? notenoughCash : unlockPanel, true);
}

void PlayerSelection::BuyBtn() {
  sound::click();
  if (CharacterCount < 0 || CharacterCount >= int(character.size())) return;
  const Characters& c = character[size_t(CharacterCount)];
  // Bought once is bought for good: a second purchase would only take the cash.
  if (!c.islock) return;
  if (playerCoins < c.price) return;
  // The character's key and the wallet: one commit.
  save::CommitGroup commit;
  if (PreferenceStore* prefs = engine().service<PreferenceStore>()) prefs->setInt(unlockKey(CharacterCount), 1);
  if (cashInventory) {
    bookWallet(engine(), cashInventory, Spending::skin, [&] { cashInventory->RemoveCash(item, c.price); });
    cashInventory->Save();
  }
  sound::skinBought();
  showCoins();
  setActive(unlockPanel, false);
  // The purchase does not clear islock directly: readLocks picks it up from the key written above,
  // and only then can checkforlock swap the buy button for the select button.
  readLocks();
  checkforlock();
}

void PlayerSelection::Selectbtn() {
  sound::click();
  if (unlocked(CharacterCount))
    if (PreferenceStore* prefs = engine().service<PreferenceStore>()) prefs->setInt(kSelectedKey, CharacterCount);
  // The menu opens even when the character is locked; the earlier choice then stands.
  DoLoadingAnimation(mainMenu);
}

void PlayerSelection::PlayBtn() {
  if (unlocked(CharacterCount))
    if (PreferenceStore* prefs = engine().service<PreferenceStore>()) prefs->setInt(kSelectedKey, CharacterCount);
  if (Status st = engine().loadScene(kPlayScene); !st) loading::playSceneFailed(engine(), "PlayerSelection", st.error());
}

void PlayerSelection::BackBtn() { DoLoadingAnimation(mainMenu); }

// Only asks for the video; the cash arrives through the onRewardedAdComplete listener added in
// onActivated.
void PlayerSelection::showadd() {
  if (MobileAdsManager* ads = MobileAdsManager::Instance()) ads->ShowRewardedAd();
}

void PlayerSelection::GiveReward() {
  if (!cashInventory) return;
  save::CommitGroup commit;
  bookWallet(engine(), cashInventory, Income::selectionVideo, [&] { cashInventory->AddItem(item, kVideoReward); });
  showCoins();
  cashInventory->Save();
}

// The switch finishes later, in the routine, which holds the target as a Handle across the wait.
void PlayerSelection::DoLoadingAnimation(SceneObject* target) { startRoutine(LoadingAnimation(target)); }

Routine PlayerSelection::LoadingAnimation(Handle<SceneObject> target) {
  loading::begin(loadingpanel, loadingbar, kSwitchSeconds);
  co_await waitSeconds(kSwitchSeconds);
  loading::end(loadingpanel, target);
  setActive(playerSelection_panel, false);
}

void PlayerTex::onFirstActivated() {
  const PreferenceStore* prefs = engine().service<PreferenceStore>();
  const int chosen = prefs ? prefs->getInt(PlayerSelection::kSelectedKey) : 0;
  // The range is tested before the element is read, so the order of these conditions matters.
  // Without a preference store, skin 0 is taken.
  SF_FAIL_IF(chosen < 0 || chosen >= int(playerMat.size()) || playerMat[size_t(chosen)].mats.empty(),
             "PlayerTex: no skin {} ({} skins); the player keeps the designer's look", chosen, playerMat.size());
  Material* skin = playerMat[size_t(chosen)].mats.front();
  if (malePlayer) malePlayer->material = skin;
  if (femalePlayer) femalePlayer->material = skin;
}

}  // namespace sf
