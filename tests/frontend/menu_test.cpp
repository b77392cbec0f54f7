// The splash and the main menu: the splash's wait, the menu's start (volume, banner, cursor), the
// first play without an interstitial, the loading bar, the switch to the character selection and
// back, the exit panel, and what happens when a load fails or a manager is missing.
#include <gtest/gtest.h>

#include <cmath>

#include "frontend/loading_panel.h"
#include "tests/frontend/front.h"
#include "tests/support/status.h"

using namespace sf;
using namespace sf::test;

namespace {

// A menu scene (with its ads manager unless asked otherwise) and a play scene.
struct MenuGame : Front {
  Menu m;
  explicit MenuGame(float master = 1.f, bool withAds = true, bool withSound = true) : Front(master) {
    auto build = [this, withSound](Scene& s) { m = Menu{}, m.build(*this, s, withSound); };
    if (withAds)
      scene("MainMenu", {}, build);
    else
      plainScene("MainMenu", build);
    plainScene("Gameplay", [](Scene& s) { s.create("floor"); });
    engine.registerAlias("GamePlay", "Gameplay");
  }
  void open() {
    ASSERT_TRUE(succeeded(engine.loadScene("MainMenu")));
    manager = MobileAdsManager::Instance();
  }
  bool inPlay() const { return engine.scene()->name() == "Gameplay"; }
  void untilPlay(double atMost = 3) {
    const double end = now() + atMost;
    while (now() < end && !inPlay()) {
      if (sdk->fullScreen()) closeAd();
      frame();
    }
  }
};

}  // namespace

// The splash keeps the screen awake; at 3.48 s it still shows, at 3.5 s the menu's load has
// begun, and a few frames later the menu has taken over.
TEST(Splash, OpensTheMenuThreeAndAHalfSecondsAfterItStarts) {
  Front g;
  SplashController* splash = nullptr;
  g.plainScene("Splash", [&](Scene& s) { splash = s.create("splash")->add<SplashController>(); });
  g.plainScene("MainMenu", [](Scene& s) { s.create("menu"); });
  ASSERT_TRUE(succeeded(g.engine.loadScene("Splash")));
  EXPECT_EQ(g.screen->requested, std::vector<int>{ScreenSleep::kNever});
  g.engine.frames(223, 1.f / 64);  // 3.484 s
  EXPECT_EQ(splash->menuLoad(), nullptr);
  EXPECT_TRUE(splash->isScheduled("LoadSplash"));
  g.engine.frame(1.f / 64);  // 3.5 s
  ASSERT_NE(splash->menuLoad(), nullptr);
  EXPECT_EQ(splash->menuLoad()->sceneName(), "MainMenu");
  for (int i = 0; i < 10 && g.engine.scene()->name() == "Splash"; ++i) g.engine.frame(1.f / 64);
  EXPECT_EQ(g.engine.scene()->name(), "MainMenu");
}

// A stored volume of 0 (or none) is replaced by the output's volume; a stored one is applied.
// The menu shows, asks for its banner and frees the cursor.
TEST(MainMenu, StartRestoresTheVolumeShowsTheMenuAndAsksForTheBanner) {
  struct Case {
    bool stored;
    float value, master, expect;
  } cases[] = {{false, 0, 0.8f, 0.8f}, {true, 0, 0.7f, 0.7f}, {true, 0.4f, 1.f, 0.4f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "stored " << c.stored << " " << c.value);
    MenuGame g(c.master);
    if (c.stored) g.prefs().setFloat("Sound", c.value);
    g.cursor->setMode(CursorLockMode::locked);
    g.open();
    EXPECT_FLOAT_EQ(g.audio->masterVolume(), c.expect);
    EXPECT_FLOAT_EQ(g.prefs().getFloat("Sound"), c.expect);
    EXPECT_TRUE(g.m.mainPanel->activeSelf());
    EXPECT_EQ(g.cursor->mode(), CursorLockMode::none);
    g.wait(3);
    EXPECT_EQ(g.sdk->details("createBannerView"), std::vector<std::string>{kMenuBanner + " -1x56 adaptive at 0"});
  }
}

// The first play after installation shows no interstitial and stores "ftmm"; the next play,
// from a menu opened again, shows exactly one. Play hides the menu, clicks, and the play scene
// loads behind the bar.
TEST(MainMenu, TheFirstPlayHasNoInterstitialAndTheSecondOne) {
  MenuGame g;
  g.open();
  g.wait(3);
  ASSERT_FALSE(g.manager->interstitialAd.interstialAds.empty());
  g.m.menu->PlayGame();
  EXPECT_EQ(g.prefs().getInt("ftmm"), 1);
  EXPECT_FALSE(g.m.mainPanel->activeSelf());
  EXPECT_TRUE(g.m.loadingPanel->activeSelf());
  EXPECT_EQ(g.audio->count("start", "buttonClick"), 1);
  g.untilPlay();
  ASSERT_TRUE(g.inPlay());
  EXPECT_EQ(g.interstitialsShown(), 0);

  g.open();
  g.wait(2);
  ASSERT_FALSE(g.manager->interstitialAd.interstialAds.empty());
  g.m.menu->PlayGame();
  ASSERT_TRUE(g.untilOnScreen());
  g.untilPlay(20);
  EXPECT_TRUE(g.inPlay());
  EXPECT_EQ(g.interstitialsShown(), 1);
}

// The bar shows ⌊progress × 112⌋, clamped by its range of 0 to 100: 56 at a half, 100 from
// 100/112 on; during a real load it follows the load's stages.
TEST(MainMenu, TheLoadingBarFollowsTheLoadTimes112) {
  struct Case {
    float progress, shown;
  } cases[] = {{0, 0}, {0.3f, 33}, {0.5f, 56}, {0.6f, 67}, {100.f / 112.f, 100}, {0.9f, 100}, {1, 100}};
  Slider bar;
  bar.maxValue = 100;
  bar.wholeNumbers = true;
  for (const Case& c : cases) {
    bar.setValue(MainMenu::barValue(c.progress));
    EXPECT_FLOAT_EQ(bar.value, c.shown) << c.progress;
  }
  MenuGame g(1.f, false);
  g.open();
  g.prefs().setInt("ftmm", 1);
  g.m.menu->PlayGame();
  // Held here: the menu that started the load is gone with its scene once the load is done.
  const std::shared_ptr<SceneLoad> load = g.m.menu->playLoad();
  ASSERT_TRUE(load);
  std::vector<float> seen;
  while (!load->done()) {
    g.frame();
    if (!load->done()) seen.push_back(g.m.bar->value);
  }
  EXPECT_EQ(seen, (std::vector<float>{0, 33, 67}));
  EXPECT_TRUE(g.inPlay());
}

// The character button: the loading panel for 2 s with the bar rising evenly from 0 to its
// maximum, then the selection with the menu hidden. Back: the menu again, and it stays.
TEST(MainMenu, TheCharacterButtonSwitchesBehindTwoSecondsOfBarAndBackReturns) {
  MenuGame g(1.f, false);
  g.open();
  g.m.menu->CharacterSelection();
  EXPECT_EQ(g.audio->count("start", "buttonClick"), 1);
  EXPECT_TRUE(g.m.loadingPanel->activeSelf());
  for (double t : {0.5, 1.0, 1.5}) {
    g.engine.runFor(0.5);
    SCOPED_TRACE(t);
    EXPECT_NEAR(g.m.bar->value, t * 50, 2);
    EXPECT_FALSE(g.m.selectionPanel->activeSelf());
    EXPECT_TRUE(g.m.loadingPanel->activeSelf());
  }
  g.engine.runFor(0.52);
  EXPECT_TRUE(g.m.selectionPanel->activeSelf());
  EXPECT_FALSE(g.m.loadingPanel->activeSelf());
  EXPECT_FALSE(g.m.mainPanel->activeSelf());
  EXPECT_EQ(g.m.bar->value, 100);

  g.m.menu->BackBtn();
  g.engine.runFor(2.05);
  EXPECT_TRUE(g.m.mainPanel->activeSelf()) << "back to a blank screen";
  EXPECT_FALSE(g.m.selectionPanel->activeSelf());
  EXPECT_FALSE(g.m.loadingPanel->activeSelf());
  g.engine.runFor(1);
  EXPECT_TRUE(g.m.mainPanel->activeSelf());
}

// Exit: an interstitial is offered, the panel shows and the game speed is back at 1; quit ends
// the game. Rate and privacy go through the ads manager; an address goes to the opener.
TEST(MainMenu, ExitRateAndPrivacy) {
  MenuGame g;
  g.open();
  g.wait(3);
  g.engine.setSpeed(2.5f);
  g.m.menu->Exitbtn();
  EXPECT_TRUE(g.m.exitPanel->activeSelf());
  EXPECT_EQ(g.engine.speed(), 1.f);
  EXPECT_EQ(g.interstitialsShown(), 1);
  g.closeAd();
  g.m.menu->RateUs();
  g.m.menu->OpenUrl("https://shop.example.net/help");
  g.m.menu->OpenPrivacyPolicy();
  EXPECT_EQ(g.opener->opened, (std::vector<std::string>{"https://apps.example.net/store/apps/details?id=net.example.shop",
                                                        "https://shop.example.net/help",
                                                        "https://shop.example.net/privacy"}));
  EXPECT_FALSE(g.engine.quitRequested());
  g.m.menu->Quit();
  EXPECT_TRUE(g.engine.quitRequested());
}

// A play scene that cannot be loaded: its error in the log, the loading panel gone and the
// menu back.
TEST(MainMenu, APlaySceneThatFailsToLoadBringsTheMenuBack) {
  struct Broken : SceneSource {
    Status prepare() override { return Error("Gameplay.json is damaged"); }
    Status build(Scene&) override { return {}; }
  };
  MenuGame g(1.f, false);
  g.engine.registerScene("Gameplay", [] { return std::make_unique<Broken>(); });
  g.open();
  g.m.menu->PlayGame();
  g.engine.frames(5);
  EXPECT_TRUE(g.m.menu->playLoad()->done());
  EXPECT_EQ(g.engine.scene()->name(), "MainMenu");
  EXPECT_FALSE(g.m.loadingPanel->activeSelf());
  EXPECT_TRUE(g.m.mainPanel->activeSelf());
  EXPECT_TRUE(g.loggedError("MainMenu: the play scene did not load (Gameplay.json is damaged)"));
  // A player in the window does not read standard error: the screen says that Play failed.
  EXPECT_EQ(g.toast->shown, std::vector<std::string>{std::string(loading::kPlayFailedToast)});
}

// Without an ads manager or a sound manager each call is skipped after its log line; play
// still goes on.
TEST(MainMenu, WithoutAdsOrSoundTheMenuStillPlays) {
  MenuGame g(1.f, false, false);
  g.open();
  EXPECT_TRUE(g.logged("Cannot Find Object of TYpe MobileAdsManager"));
  g.m.menu->CharacterSelection();
  g.m.menu->Exitbtn();
  EXPECT_EQ(g.log.count("MainMenu: no AudioManager in the scene, so its buttons make no sound"), 1);
  EXPECT_TRUE(g.m.exitPanel->activeSelf());
  g.m.menu->PlayGame();
  g.untilPlay();
  EXPECT_TRUE(g.inPlay());
  EXPECT_EQ(g.audio->count("start"), 0);
}
