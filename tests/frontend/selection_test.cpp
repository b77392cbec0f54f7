// The character selection: the first opening, browsing, buying with and without enough cash,
// the rewarded video's 200 while the panel is open, choosing, the skin worn in play, and a play
// scene that does not load.
#include <gtest/gtest.h>

#include "state/stats.h"
#include "frontend/loading_panel.h"
#include "tests/frontend/front.h"
#include "tests/support/status.h"

using namespace sf;
using namespace sf::test;

namespace {

struct Selection : Front {
  Menu m;
  Selection() {
    scene("MainMenu", {}, [this](Scene& s) { m = Menu{}, m.build(*this, s); });
    plainScene("Gameplay", [](Scene& s) { s.create("floor"); });
    engine.registerAlias("GamePlay", "Gameplay");
  }
  void open(int walletAmount) {
    fillWallet(walletAmount);
    ASSERT_TRUE(succeeded(engine.loadScene("MainMenu")));
    manager = MobileAdsManager::Instance();
    m.selectionPanel->setActive(true);
  }
  bool on(SceneObject* o) const { return o->activeSelf(); }
};

}  // namespace

// Only character 0 is unlocked at first: its select button shows; every other character shows
// the buy button and its price, and dresses both preview models.
TEST(CharacterSelection, AFirstOpeningHasOnlyTheFirstCharacter) {
  Selection g;
  g.open(300);
  EXPECT_EQ(g.prefs().getInt("UnlockedCharacter0"), 1);
  EXPECT_EQ(g.m.coins->text, "300");
  EXPECT_TRUE(g.on(g.m.select));
  EXPECT_FALSE(g.on(g.m.buy));
  EXPECT_FALSE(g.on(g.m.priceBar));
  EXPECT_EQ(g.m.male->material, g.m.skins[0]);
  const char* prices[] = {"", "1000", "1500", "2500", "4000", "6000"};
  for (int i = 1; i < Menu::kCharacters; ++i) {
    SCOPED_TRACE(i);
    g.m.selection->ToggleCharacter(i);
    EXPECT_TRUE(g.on(g.m.buy));
    EXPECT_FALSE(g.on(g.m.select));
    EXPECT_TRUE(g.on(g.m.priceBar));
    EXPECT_EQ(g.m.price->text, prices[i]);
    EXPECT_EQ(g.m.male->material, g.m.skins[size_t(i)]);
    EXPECT_EQ(g.m.female->material, g.m.skins[size_t(i)]);
    EXPECT_EQ(g.prefs().getInt("SelectedPlayer"), 0) << "a locked character is not chosen by browsing";
  }
  EXPECT_EQ(g.audio->count("start", "buttonClick"), Menu::kCharacters - 1);
}

// Buying character 2 for 1500 with 2000: 500 left in the wallet's file, the unlock key set, the
// select button instead of the buy button, the choice unchanged; browsing to it then chooses it.
// A second purchase takes nothing.
TEST(CharacterSelection, BuyingWithEnoughCash) {
  Selection g;
  g.open(2000);
  g.m.selection->ToggleCharacter(2);
  g.m.selection->ButbtnPanel();
  EXPECT_TRUE(g.on(g.m.unlockPanel));
  EXPECT_FALSE(g.on(g.m.notEnough));
  g.m.selection->BuyBtn();
  EXPECT_EQ(g.m.coins->text, "500");
  EXPECT_EQ(g.walletFile(), 500);
  EXPECT_EQ(g.prefs().getInt("UnlockedCharacter2"), 1);
  EXPECT_FALSE(g.on(g.m.unlockPanel));
  EXPECT_TRUE(g.on(g.m.select));
  EXPECT_FALSE(g.on(g.m.buy));
  EXPECT_EQ(g.prefs().getInt("SelectedPlayer"), 0);
  g.m.selection->BuyBtn();
  EXPECT_EQ(g.walletFile(), 500) << "bought once";
  EXPECT_EQ(storeStats(g.engine).spent, (std::map<Spending, long long>{{Spending::skin, 1500}}));
  g.m.selection->ToggleCharacter(0);
  g.m.selection->ToggleCharacter(2);
  EXPECT_EQ(g.prefs().getInt("SelectedPlayer"), 2);
}

// Short of cash: the buy button opens the not-enough-cash panel, and buying charges nothing.
TEST(CharacterSelection, BuyingWithoutEnoughCash) {
  Selection g;
  g.open(999);
  g.m.selection->ToggleCharacter(1);
  g.m.selection->ButbtnPanel();
  EXPECT_TRUE(g.on(g.m.notEnough));
  EXPECT_FALSE(g.on(g.m.unlockPanel));
  g.m.selection->BuyBtn();
  EXPECT_EQ(g.walletFile(), 999);
  EXPECT_EQ(g.prefs().getInt("UnlockedCharacter1"), 0);
  EXPECT_TRUE(g.on(g.m.buy));
}

// Each granted reward while the panel is open adds 200 to the wallet's file; once the panel is
// closed, rewards granted for other features add nothing here.
TEST(CharacterSelection, VideoRewardsCountOnlyWhileThePanelIsOpen) {
  Selection g;
  g.open(100);
  g.wait(3);
  g.m.selection->showadd();
  ASSERT_TRUE(g.untilOnScreen());
  EXPECT_EQ(g.sdk->fullScreen()->format, ads::Format::rewarded);
  g.closeAd();
  g.manager->onRewardedAdComplete.raise();
  g.manager->onRewardedAdComplete.raise();
  EXPECT_EQ(g.m.coins->text, "500");
  EXPECT_EQ(g.walletFile(), 500);
  g.m.selectionPanel->setActive(false);
  g.manager->onRewardedAdComplete.raise();
  EXPECT_EQ(g.walletFile(), 500);
  g.m.selectionPanel->setActive(true);
  g.manager->onRewardedAdComplete.raise();
  EXPECT_EQ(g.walletFile(), 700) << "open again, it listens again, once";
  EXPECT_EQ(storeStats(g.engine).earned[Income::selectionVideo], 600);
}

// Select chooses an unlocked character and goes back to the menu behind the 2-second loading
// panel; a locked one leaves the choice. Play chooses and loads the play scene at once.
TEST(CharacterSelection, SelectAndPlayChooseTheCharacterShown) {
  Selection g;
  g.prefs().setInt("UnlockedCharacter3", 1);  // as a daily prize does: seen at the next opening
  g.open(0);
  g.m.selection->ToggleCharacter(4);
  g.m.selection->Selectbtn();
  EXPECT_EQ(g.prefs().getInt("SelectedPlayer"), 0);
  EXPECT_TRUE(g.m.loadingPanel->activeSelf());
  g.engine.runFor(2.05);
  EXPECT_FALSE(g.m.selectionPanel->activeSelf());
  EXPECT_TRUE(g.m.mainPanel->activeSelf());
  EXPECT_FALSE(g.m.loadingPanel->activeSelf());

  g.m.selectionPanel->setActive(true);
  EXPECT_EQ(g.m.selection->shown(), 0) << "the panel opens on the first character";
  g.m.selection->ToggleCharacter(3);
  g.audio->calls.clear();
  g.m.selection->PlayBtn();
  EXPECT_EQ(g.prefs().getInt("SelectedPlayer"), 3);
  EXPECT_EQ(g.audio->count("start"), 0) << "no click";
  EXPECT_EQ(g.engine.scene()->name(), "Gameplay");
}

// A character the panel does not have is an error line; nothing changes.
TEST(CharacterSelection, ACharacterOutOfRangeChangesNothing) {
  Selection g;
  g.open(0);
  g.m.selection->ToggleCharacter(6);
  g.m.selection->ToggleCharacter(-1);
  EXPECT_EQ(g.m.selection->shown(), 0);
  EXPECT_EQ(g.m.male->material, g.m.skins[0]);
  EXPECT_TRUE(g.loggedError("PlayerSelection browsing: no character 6 (6 characters, 6 preview materials)"));
  EXPECT_TRUE(g.loggedError("PlayerSelection browsing: no character -1 (6 characters, 6 preview materials)"));
}

// In play both models wear the first material of the chosen skin; a choice past the skins is an
// error line and the models keep the designer's look.
TEST(PlayerTexture, DressesBothModelsInTheChosenSkin) {
  struct Case {
    int chosen;
    int worn;  // -1: the designer's
  } cases[] = {{0, 0}, {3, 3}, {5, 5}, {6, -1}, {-2, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chosen);
    Front g;
    Material designer;
    std::vector<Material> skins(6);
    PlayerTex* tex = nullptr;
    g.plainScene("Gameplay", [&](Scene& s) {
      tex = s.create("skin")->add<PlayerTex>();
      tex->malePlayer = s.create("male")->add<MeshRenderer>();
      tex->femalePlayer = s.create("female")->add<MeshRenderer>();
      tex->malePlayer->material = tex->femalePlayer->material = &designer;
      for (Material& m : skins) tex->playerMat.push_back({{&m, &designer}});
    });
    g.prefs().setInt("SelectedPlayer", c.chosen);
    ASSERT_TRUE(succeeded(g.engine.loadScene("Gameplay")));
    Material* want = c.worn < 0 ? &designer : &skins[size_t(c.worn)];
    EXPECT_EQ(tex->malePlayer->material, want);
    EXPECT_EQ(tex->femalePlayer->material, want);
    EXPECT_EQ(g.log.errors().size(), c.worn < 0 ? 1u : 0u);
  }
}

// Play from the selection with a play scene that does not load: the error line, the selection
// still up, and the screen saying so.
TEST(CharacterSelection, APlaySceneThatFailsToLoadIsSaidOnScreen) {
  struct Broken : SceneSource {
    Status prepare() override { return Error("Gameplay.json is damaged"); }
    Status build(Scene&) override { return {}; }
  };
  Selection g;
  g.engine.registerScene("Gameplay", [] { return std::make_unique<Broken>(); });
  g.open(0);
  g.m.selection->PlayBtn();
  EXPECT_EQ(g.engine.scene()->name(), "MainMenu");
  EXPECT_TRUE(g.on(g.m.selectionPanel));
  EXPECT_TRUE(g.loggedError("PlayerSelection: the play scene did not load (Gameplay.json is damaged)"));
  EXPECT_EQ(g.toast->shown, std::vector<std::string>{std::string(loading::kPlayFailedToast)});
}
