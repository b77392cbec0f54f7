// How the player simulation goes through the shipped main menu: it buys the cheapest character
// it can afford and nothing it cannot, it never confirms leaving the game, and it changes a
// setting through the slider and the quality buttons as a person's pointer does.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "app/runner.h"
#include "autopilot/ad_watcher.h"
#include "autopilot/autopilot.h"
#include "platform/ads/simulated.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/services/audio.h"
#include "platform/services/clock.h"
#include "platform/services/preferences.h"
#include "platform/ui/pointer.h"
#include "platform/ui/widgets.h"
#include "state/inventory.h"
#include "tests/support/fixture.h"
#include "tests/support/status.h"

using namespace sf;

namespace {

constexpr const char* kWallet = "inventory/wallet.json";

// The shipped main menu over a fresh data folder, with the autopilot at the controls from the
// moment `start` loads it. Runs stop at the first press of Play, before the play scene (and its
// first-play grant) takes over.
struct MenuRun {
  test::TempFolder dir;
  Engine e;
  std::unique_ptr<Autopilot> pilot;
  std::vector<std::string> said;

  explicit MenuRun(const std::string& ads = "") {
    e.random().setSeed(4);
    EXPECT_TRUE(succeeded(setUpGame(e, {SHOPFLOOR_ASSETS, dir.path, LocalTime::parse("2027-03-01T09:00"), ads})));
  }
  PreferenceStore& prefs() { return *e.service<PreferenceStore>(); }
  InventoryObject* wallet() { return e.assets().findAs<InventoryObject>(kWallet); }
  // The wallet as its file holds it.
  int walletFile() {
    wallet()->Load();
    return wallet()->firstAmount();
  }
  void start(MenuPilotOptions o, int cash = 0) {
    ASSERT_TRUE(succeeded(e.loadScene("MainMenu")));
    Item c;
    c.Name = "Cash";
    wallet()->Load();
    wallet()->AddItem(c, cash);
    ASSERT_TRUE(wallet()->Save());
    pilot = std::make_unique<Autopilot>(e, o);
    pilot->menus().onEvent([this](const std::string& s) { said.push_back(s); });
    pilot->attach();
  }
  const MenuCounts& counts() const { return pilot->menus().counts(); }
  // Frames until `done` holds (true) or `seconds` of game time have passed (false).
  bool until(const std::function<bool()>& done, double seconds = 120) {
    const double end = e.now() + seconds;
    while (e.now() < end) {
      if (done()) return true;
      e.frame(1.f / 60);
    }
    return done();
  }
  bool untilPlay() {
    return until([this] { return counts().plays > 0; });
  }
  SceneObject* widget(const char* id) const { return MenuPilot::find(*e.scene(), id); }
};

// Each visit here looks at the characters and at nothing else, and leaves by the menu.
MenuPilotOptions charactersOnly() {
  MenuPilotOptions o;
  o.charactersChance = 1;
  o.settingsChance = 0;
  o.videoChance = 0;
  o.straightToPlay = 0;
  return o;
}

}  // namespace

// Prices 0, 1000, 1500, 2500, 4000, 6000; the day's 250 comes first. One character a visit, the
// cheapest of those it can afford, worn from then on; none when it cannot afford one.
TEST(MenuPilot, BuysTheCheapestCharacterItCanAffordAndNoneItCannot) {
  struct Case {
    int cash;             // before the day's 250
    std::set<int> owned;  // before (character 0 is everyone's)
    int bought;           // -1: none
    int after;            // the wallet file
  } cases[] = {
      {700, {}, -1, 950},
      {750, {}, 1, 0},
      {2000, {1}, 2, 750},
      {10000, {}, 1, 9250},
      {5000, {1, 2, 3, 4}, -1, 5250},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.cash << " cash");
    LogCapture quiet;
    MenuRun g;
    for (int i : c.owned) g.prefs().setInt("UnlockedCharacter" + std::to_string(i), 1);
    g.start(charactersOnly(), c.cash);
    ASSERT_TRUE(g.untilPlay());
    EXPECT_EQ(g.walletFile(), c.after);
    for (int i = 1; i < 6; ++i)
      EXPECT_EQ(g.prefs().getInt("UnlockedCharacter" + std::to_string(i)), c.owned.count(i) || i == c.bought ? 1 : 0) << i;
    EXPECT_EQ(g.counts().skinsBought, c.bought >= 0 ? 1 : 0);
    EXPECT_EQ(g.prefs().getInt("SelectedPlayer"), std::max(c.bought, 0)) << "it wears what it bought";
  }
}

// With no character in reach it asks for the +200 video, watches it, and buys with what it brought.
TEST(MenuPilot, AVideoCanMakeACharacterAffordable) {
  LogCapture quiet;
  MenuRun g("fill=1,latency=0.5");
  MenuPilotOptions o = charactersOnly();
  o.videoChance = 1;
  g.start(o, 600);
  ASSERT_TRUE(g.untilPlay());
  EXPECT_EQ(g.counts().videos, 1);
  ASSERT_EQ(g.pilot->ads().rewards(), 1) << "this seed watches its video to the reward";
  EXPECT_EQ(g.walletFile(), 600 + 250 + 200 - 1000);
  EXPECT_EQ(g.prefs().getInt("UnlockedCharacter1"), 1);
}

// An exit panel open in the menu is answered "No", and the run goes on into play.
TEST(MenuPilot, NeverConfirmsLeavingTheGame) {
  LogCapture quiet;
  MenuRun g;
  MenuPilotOptions o;
  o.charactersChance = o.settingsChance = 0;
  g.start(o);
  ASSERT_TRUE(g.until([&] { return g.widget("exitButton")->activeInHierarchy(); }));
  // A person's tap on Exit; its interstitial comes first and the autopilot closes it.
  const Rect r = g.widget("exitButton")->get<RectTransform>()->screenRect();
  PointerDispatcher tap(g.e);
  tap.press((r.min + r.max) * 0.5f);
  tap.release((r.min + r.max) * 0.5f);
  ASSERT_TRUE(g.widget("exitPanel")->activeInHierarchy());
  ASSERT_TRUE(g.until([&] { return !g.widget("exitPanel")->activeInHierarchy(); }, 60));
  EXPECT_FALSE(g.e.quitRequested());
  EXPECT_TRUE(g.untilPlay());
  EXPECT_FALSE(g.e.quitRequested());
}

// The volume is dragged on its slider (the value it shows is the one kept and heard), the
// quality is another level's button.
TEST(MenuPilot, ChangesASettingThroughTheWidgets) {
  for (float volumeShare : {1.f, 0.f}) {
    SCOPED_TRACE(volumeShare ? "volume" : "quality");
    LogCapture quiet;
    MenuRun g;
    MenuPilotOptions o;
    o.charactersChance = 0;
    o.settingsChance = 1;
    o.volumeShare = volumeShare;
    g.start(o);
    ASSERT_TRUE(g.untilPlay());
    EXPECT_EQ(g.counts().settingsChanged, 1);
    ASSERT_EQ(g.said.size(), 2u);  // the day claimed, then the setting
    if (volumeShare) {
      const float v = g.widget("volume")->get<Slider>()->value;
      EXPECT_GT(std::abs(v - 1.f), 0.1f) << "moved from the first start's full volume";
      EXPECT_FLOAT_EQ(g.prefs().getFloat("Sound"), v);
      EXPECT_FLOAT_EQ(g.e.service<Audio>()->masterVolume(), v);
      EXPECT_EQ(g.said[1], fmt::format("set the volume to {:.2f}", v));
    } else {
      const int q = g.prefs().getInt("Quality");
      EXPECT_NE(q, 2) << "another level than the first start's";
      EXPECT_TRUE(g.widget(q == 1 ? "q1Outline" : "q3Outline")->activeSelf()) << "highlighted";
      EXPECT_EQ(g.said[1], q == 1 ? "set the quality to Low" : "set the quality to High");
    }
  }
}

// The volume and the music's sliders take turns, visit after visit; the music's value is kept.
TEST(MenuPilot, DragsTheMusicSliderOnTheNextVisit) {
  LogCapture quiet;
  MenuRun g;
  MenuPilotOptions o;
  o.charactersChance = 0;
  o.settingsChance = 1;
  o.volumeShare = 1;
  g.start(o);
  ASSERT_TRUE(g.untilPlay());
  ASSERT_TRUE(g.until([&] { return g.e.scene()->name() == "Gameplay"; }));
  ASSERT_TRUE(succeeded(g.e.loadScene("MainMenu")));
  ASSERT_TRUE(g.until([&] { return g.counts().settingsChanged == 2; }));
  ASSERT_EQ(g.said.back().rfind("set the music to ", 0), 0u) << g.said.back();
  const float v = g.widget("musicVolume")->get<Slider>()->value;
  EXPECT_GT(std::abs(v - 1.f), 0.1f);
  EXPECT_FLOAT_EQ(g.prefs().getFloat("Music"), v);
}

// Every widget it presses or reads is in the shipped scenes, a button where it presses one:
// a renamed id would leave it waiting in the menu for ever.
TEST(MenuPilot, KnowsEveryWidgetOfTheShippedScenes) {
  LogCapture quiet;
  MenuRun g;
  auto check = [&](const char* scene) {
    std::set<std::string> missing;
    EXPECT_TRUE(succeeded(g.e.loadScene(scene)));
    for (std::string_view id : MenuPilot::kButtonIds) {
      const SceneObject* o = MenuPilot::find(*g.e.scene(), id);
      if (!o || !o->get<Button>()) missing.insert(std::string(id));
    }
    for (std::string_view id : MenuPilot::kScreenIds)
      if (!MenuPilot::find(*g.e.scene(), id)) missing.insert(std::string(id));
    return missing;
  };
  const std::set<std::string> menu = check("MainMenu"), play = check("Gameplay");
  EXPECT_EQ(menu, std::set<std::string>{"homeButton"});
  EXPECT_FALSE(play.count("homeButton"));
  for (int i = 0; i < 6; ++i) {
    EXPECT_TRUE(succeeded(g.e.loadScene("MainMenu")));
    const SceneObject* o = MenuPilot::find(*g.e.scene(), "char" + std::to_string(i));
    EXPECT_TRUE(o && o->get<Button>()) << i;
  }
}
