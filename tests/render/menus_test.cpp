// The front end in the window, under a virtual X display: the splash gives way to the menu, the
// character selection and the settings panel are driven by mouse clicks and drags as a person
// would, and the sound they make is recorded by SDL's disk driver. The pictures are kept in the
// test's output folder.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "app/runner.h"
#include "frontend/player_selection.h"
#include "platform/engine/engine.h"
#include "platform/notify/notifications.h"
#include "platform/render/canvas.h"
#include "platform/render/sdl_audio.h"
#include "platform/render/window.h"
#include "platform/save/file_io.h"
#include "platform/services/audio.h"
#include "platform/services/clock.h"
#include "platform/services/device.h"
#include "platform/services/preferences.h"
#include "platform/ui/widgets.h"
#include "state/inventory.h"
#include "tests/render/window_support.h"
#include "tests/support/status.h"
#include "tests/support/fixture.h"

using namespace sf;

namespace {

struct MenuWindowTest : ::testing::Test {
  std::string dir = (std::filesystem::temp_directory_path() / ("sf-menus-" + std::to_string(::getpid()))).string();
  std::string sound = dir + ".raw";
  std::string out = SHOPFLOOR_TEST_OUTPUT;
  Engine engine;
  Window window{engine};

  void SetUp() override {
    ASSERT_EQ(test::VirtualDisplay::error, "");
    sf::test::removeFolder(dir);
    std::filesystem::remove(sound);
    std::filesystem::create_directories(out);
    ::setenv("SDL_AUDIODRIVER", "disk", 1);
    ::setenv("SDL_DISKAUDIOFILE", sound.c_str(), 1);
    engine.random().setSeed(5);
    // No consent form comes up: these tests are about the menus.
    ASSERT_TRUE(succeeded(setUpGame(engine, {SHOPFLOOR_ASSETS, dir, LocalTime::parse("2027-03-01T09:00"), "consentUpdateFails=true"})));
    ASSERT_TRUE(succeeded(engine.loadScene("Splash")));
    // A phone's shape, so that the portrait canvas fills the window.
    ASSERT_TRUE(succeeded(window.open({540, 960, false, false, "menus"})));
    ASSERT_TRUE(succeeded(installWindowAudio(engine, SHOPFLOOR_ASSETS)));
  }
  void TearDown() override {
    window.close();
    engine.setService<Audio>(std::make_shared<HeadlessAudio>());  // closes the sound device
    sf::test::removeFolder(dir);
    std::filesystem::remove(sound);
  }

  // Frames in real time, as the window runs them, so that the sound device plays along.
  void frames(int n) {
    for (int i = 0; i < n; ++i) {
      const auto next = std::chrono::steady_clock::now() + std::chrono::microseconds(16667);
      window.pollEvents();
      engine.frame(1.f / 60.f);
      window.draw();
      std::this_thread::sleep_until(next);
    }
  }
  void seconds(double s) { frames(int(s * 60 + 0.5)); }
  SceneObject* find(const std::string& key) const { return engine.scene() ? engine.scene()->findByKey(key) : nullptr; }
  bool shown(const std::string& key) const {
    SceneObject* o = find(key);
    return o && o->activeInHierarchy();
  }
  // The middle of a widget in the window, or at a share of its width from the left.
  Vec2 at(const std::string& key, float along = 0.5f) const {
    SceneObject* o = find(key);
    EXPECT_NE(o, nullptr) << key;
    if (!o) return Vec2(0.f);
    const Rect r = o->get<RectTransform>()->screenRect();
    return window.canvas().toWindow({r.min.x + (r.max.x - r.min.x) * along, (r.min.y + r.max.y) * 0.5f});
  }
  void click(const std::string& key) {
    const Vec2 p = at(key);
    test::sdlMouseMove(p);
    test::sdlMouseButton(p, true);
    frames(1);
    test::sdlMouseButton(p, false);
    frames(2);
  }
  test::Pixels keep(const std::string& name) {
    test::Pixels p;
    window.render();
    p.rgba = window.readPixels(p.width, p.height);
    EXPECT_TRUE(succeeded(window.saveScreenshot(out + "/" + name)));
    window.present();
    return p;
  }
  // The colour where a world point shows.
  Vec3 colourOf(const test::Pixels& px, Vec3 world) const {
    const std::optional<Vec2> w = window.project(world);
    EXPECT_TRUE(w);
    if (!w) return Vec3(0.f);
    return px.at(int(w->x), int(w->y));
  }
  void toMenu() {
    for (int i = 0; i < 400 && !(engine.scene()->name() == "MainMenu" && shown("mainPanel")); ++i) frames(1);
    ASSERT_EQ(engine.scene()->name(), "MainMenu");
    ASSERT_TRUE(shown("playButton"));
  }
};

bool reddish(Vec3 c) { return c.r > 0.3f && c.r > 1.6f * c.g && c.r > 1.6f * c.b; }
bool bluish(Vec3 c) { return c.b > 0.3f && c.b > 1.6f * c.r && c.b > 1.2f * c.g; }

// The samples of the disk driver's file (16-bit stereo), left channel.
std::vector<float> recording(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<float> left;
  for (size_t i = 0; i + 4 <= bytes.size(); i += 4) {
    int16_t l;
    std::memcpy(&l, &bytes[i], 2);
    left.push_back(float(l) / 32767.f);
  }
  return left;
}

// Peaks of the sounds in a recording: runs of sound parted by at least 60 ms of silence.
std::vector<float> soundPeaks(const std::vector<float>& s, int rate) {
  std::vector<float> peaks;
  const size_t gap = size_t(rate * 0.06);
  size_t quiet = gap;
  for (float x : s) {
    const float a = std::fabs(x);
    if (a > 0.01f) {
      if (quiet >= gap) peaks.push_back(0.f);
      peaks.back() = std::max(peaks.back(), a);
      quiet = 0;
    } else {
      ++quiet;
    }
  }
  return peaks;
}

}  // namespace

// The splash, the menu, then the character selection: browsing dresses the preview models, a
// character is bought with the mouse and the wallet file pays for it, and back to the menu.
TEST_F(MenuWindowTest, TheMenuAndTheCharacterSelectionAreDrivenByClicks) {
  frames(3);
  EXPECT_EQ(engine.scene()->name(), "Splash");
  keep("splash.png");
  toMenu();
  const test::Pixels menu = keep("main_menu.png");
  // Play is drawn where it is clicked: the button's own green.
  const Vec2 play = at("playButton");
  const Vec3 c = menu.at(int(play.x) - 60, int(play.y));
  EXPECT_TRUE(c.g > 0.4f && c.g > 1.5f * c.r) << "no play button drawn";

  // 2000 in the wallet's file before the selection opens.
  auto* selection = find("selection")->get<PlayerSelection>();
  ASSERT_NE(selection, nullptr);
  selection->cashInventory->AddItem(selection->item, 2000);
  selection->cashInventory->Save();
  click("charactersButton");
  EXPECT_TRUE(shown("loadingPanel"));
  seconds(2.2);
  ASSERT_TRUE(shown("selection"));
  EXPECT_FALSE(shown("mainPanel"));
  EXPECT_FALSE(shown("loadingPanel"));
  const Vec3 body = find("maleModel")->position() + Vec3(0.f, 1.f, 0.f);
  test::Pixels px = keep("character_selection.png");
  EXPECT_TRUE(bluish(colourOf(px, body))) << "the first character's skin on the preview";
  EXPECT_EQ(find("selectionCoins")->get<Text>()->text, "2000");
  EXPECT_TRUE(shown("selectButton"));

  click("char1");
  EXPECT_TRUE(shown("buyButton"));
  EXPECT_EQ(find("priceText")->get<Text>()->text, "1000");
  px = keep("character_browsed.png");
  EXPECT_TRUE(reddish(colourOf(px, body))) << "the second character's skin on the preview";
  click("buyButton");
  ASSERT_TRUE(shown("unlockPanel"));
  click("unlockYes");
  EXPECT_FALSE(shown("unlockPanel"));
  EXPECT_TRUE(shown("selectButton"));
  EXPECT_EQ(find("selectionCoins")->get<Text>()->text, "1000");
  PreferenceStore* prefs = engine.service<PreferenceStore>();
  EXPECT_EQ(prefs->getInt("UnlockedCharacter1"), 1);
  selection->cashInventory->Load();
  EXPECT_EQ(selection->cashInventory->firstAmount(), 1000) << "the wallet file paid for it";

  click("selectButton");
  seconds(2.2);
  EXPECT_EQ(prefs->getInt("SelectedPlayer"), 1);
  EXPECT_TRUE(shown("mainPanel"));
  EXPECT_FALSE(shown("selection"));
}

// The settings panel from the menu: a click sounds at full volume, the volume slider is dragged
// to a quarter, and the next click sounds at a quarter in the recorded output; the level stays
// in the preference store, and the quality button shows its highlight.
TEST_F(MenuWindowTest, DraggingTheVolumeSliderChangesTheVolumeHeard) {
  engine.service<PreferenceStore>()->setFloat("Music", 0.f);  // only the clicks are heard
  toMenu();
  auto* audio = dynamic_cast<SdlAudio*>(engine.service<Audio>());
  ASSERT_NE(audio, nullptr);
  EXPECT_FLOAT_EQ(audio->masterVolume(), 1.f);
  seconds(0.3);
  click("settingsButton");  // sounds at full volume
  ASSERT_TRUE(shown("settings"));
  seconds(0.3);
  const Vec2 from = at("settings.volume", 1.f), to = at("settings.volume", 0.25f);
  test::sdlMouseMove(from);
  test::sdlMouseButton(from, true);
  frames(1);
  for (int i = 1; i <= 6; ++i) {
    test::sdlMouseMove(from + (to - from) * (float(i) / 6.f));
    frames(1);
  }
  test::sdlMouseButton(to, false);
  frames(2);
  EXPECT_NEAR(audio->masterVolume(), 0.25f, 0.02f);
  EXPECT_NEAR(engine.service<PreferenceStore>()->getFloat("Sound"), audio->masterVolume(), 1e-6f);
  seconds(0.3);
  click("settings.q3");  // sounds at a quarter
  EXPECT_TRUE(shown("settings.q3Outline"));
  EXPECT_FALSE(shown("settings.q2Outline"));
  EXPECT_EQ(engine.service<QualityLevels>()->level(), 3);
  keep("settings_panel.png");
  seconds(0.5);
  window.close();
  engine.setService<Audio>(std::make_shared<HeadlessAudio>());

  const std::vector<float> peaks = soundPeaks(recording(sound), SdlAudio::kRate);
  ASSERT_EQ(peaks.size(), 2u) << "two clicks, each heard once; heard: " << ::testing::PrintToString(peaks);
  EXPECT_GT(peaks[0], 0.1f);
  EXPECT_NEAR(peaks[1] / peaks[0], 0.25f, 0.04f) << peaks[0] << " then " << peaks[1];
}

// The daily reward claimed with the mouse: the panel announces the prize, the wallet file holds
// it, and the reminder waits in the notification service's file for the same time tomorrow.
TEST_F(MenuWindowTest, TheDailyRewardIsClaimedWithTheMouse) {
  toMenu();
  click("dailyButton");
  ASSERT_TRUE(shown("dailyPanel"));
  frames(2);
  keep("daily_reward.png");
  click("claimButton");
  ASSERT_TRUE(shown("rewardPanel"));
  EXPECT_EQ(find("rewardText")->get<Text>()->text, "You got 250 Cash!");
  keep("daily_reward_claimed.png");
  auto* selection = find("selection")->get<PlayerSelection>();
  selection->cashInventory->Load();
  EXPECT_EQ(selection->cashInventory->firstAmount(), 250);
  save::finishWrites();  // the reminder goes to disk through the save thread
  std::ifstream in(dir + "/" + LocalNotifications::kFileName);
  const nlohmann::json file = nlohmann::json::parse(in);
  EXPECT_NE(file.dump().find("2027-03-02T09:00"), std::string::npos) << file.dump(2);
  click("rewardOk");
  EXPECT_FALSE(shown("rewardPanel"));
  EXPECT_FALSE(find("claimButton")->get<Button>()->isInteractable()) << "one claim a day";
}

// The exit button opens its panel; "No" closes it, "Yes" ends the game. While it asks, the menu
// under it takes no press: Play, in sight above the box, starts nothing.
TEST_F(MenuWindowTest, ExitAsksFirst) {
  toMenu();
  engine.setSpeed(3);
  click("exitButton");
  ASSERT_TRUE(shown("exitPanel"));
  EXPECT_EQ(engine.speed(), 1.f);
  click("playButton");
  frames(10);
  EXPECT_EQ(engine.scene()->name(), "MainMenu");
  EXPECT_TRUE(shown("exitPanel"));
  EXPECT_FALSE(shown("loadingPanel"));
  click("exitNo");
  EXPECT_FALSE(shown("exitPanel"));
  EXPECT_FALSE(engine.quitRequested());
  click("exitButton");
  click("exitYes");
  EXPECT_TRUE(engine.quitRequested());
}

// Play from the menu goes behind the loading bar into the play scene, whose settings button
// opens the same settings panel.
TEST_F(MenuWindowTest, PlayLoadsThePlaySceneWhoseSettingsPanelOpensFromItsButton) {
  toMenu();
  click("playButton");
  EXPECT_TRUE(shown("loadingPanel"));
  for (int i = 0; i < 120 && engine.scene()->name() != "Gameplay"; ++i) frames(1);
  ASSERT_EQ(engine.scene()->name(), "Gameplay");
  frames(2);
  click("settingsButton");
  ASSERT_TRUE(shown("settings"));
  keep("settings_in_play.png");
  click("settings.settingsClose");
  EXPECT_FALSE(shown("settings"));
}

// The selection's own play button starts play at once, without the loading bar.
TEST_F(MenuWindowTest, TheSelectionsPlayButtonStartsPlayAtOnce) {
  toMenu();
  click("charactersButton");
  seconds(2.2);
  ASSERT_TRUE(shown("selection"));
  click("selectionPlay");
  EXPECT_EQ(engine.scene()->name(), "Gameplay");
  frames(3);
  EXPECT_TRUE(shown("homeButton"));
}

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new test::VirtualDisplay);
  return RUN_ALL_TESTS();
}
