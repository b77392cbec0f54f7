// The settings panel and the sound manager: the first start's defaults, the quality table and
// its highlights, the volume across restarts, and the effects on the manager's sources.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "tests/frontend/front.h"
#include "tests/support/status.h"

using namespace sf;
using namespace sf::test;

namespace {

// A settings panel with its slider bound to ChangeSound, as the scene binds it, and three
// quality highlights.
struct Settings {
  SettingScript* panel = nullptr;
  Slider* slider = nullptr;
  Slider* music = nullptr;
  std::vector<SceneObject*> outlines;

  void build(Scene& s) {
    SceneObject* o = s.create("settings");
    slider = s.create("volume", o)->add<Slider>();
    panel = o->add<SettingScript>();
    panel->audioSlider = slider;
    slider->onValueChanged.add(*panel, [p = panel](float v) { p->ChangeSound(v); });
    for (int i = 0; i < 3; ++i) {
      outlines.push_back(s.create("outline" + std::to_string(i + 1), o));
      outlines.back()->setActive(false);
    }
    panel->outlinesQuality.assign(outlines.begin(), outlines.end());
  }
  std::vector<bool> shown() const {
    std::vector<bool> v;
    for (SceneObject* o : outlines) v.push_back(o->activeSelf());
    return v;
  }
};

// A run of the game over `dir`: the settings scene, then (after it) the menu's volume rule.
struct SettingsRun : Front {
  Settings st;
  explicit SettingsRun(float master = 1.f) : Front(master) {
    plainScene("Settings", [this](Scene& s) { st = Settings{}, st.build(s); });
  }
  void open() { ASSERT_TRUE(succeeded(engine.loadScene("Settings"))); }
};

std::string dataFolderPath(const std::string& name) {
  const std::string p =
      (std::filesystem::temp_directory_path() / ("sf-settings-" + name + "-" + std::to_string(::getpid()))).string();
  std::filesystem::remove_all(p);
  std::filesystem::create_directories(p);
  return p;
}

}  // namespace

// The first start stores "firsttimequality" 1 and "Quality" 2 without applying it, shows the
// current volume and the highlight of the level in use (the engine's 2); the next start applies
// the stored quality.
TEST(Settings, TheFirstStartStoresTheDefaultsAndTheNextAppliesThem) {
  SettingsRun g(0.8f);
  g.open();
  EXPECT_EQ(g.prefs().getInt("firsttimequality"), 1);
  EXPECT_EQ(g.prefs().getInt("Quality"), 2);
  EXPECT_TRUE(g.quality->requested.empty());
  EXPECT_FLOAT_EQ(g.st.slider->value, 0.8f);
  EXPECT_FLOAT_EQ(g.prefs().getFloat("Sound"), 0.8f);
  EXPECT_EQ(g.st.shown(), (std::vector<bool>{false, true, false}));
  EXPECT_EQ(g.st.panel->quality(), 2);
  g.prefs().setInt("Quality", 4);
  g.open();
  EXPECT_EQ(g.quality->requested, std::vector<int>{4});
  EXPECT_EQ(g.st.panel->quality(), 4);
  EXPECT_EQ(g.st.shown(), (std::vector<bool>{false, false, false})) << "a level past the row has no highlight";
  g.prefs().setInt("Quality", 3);
  g.open();
  EXPECT_EQ(g.st.shown(), (std::vector<bool>{false, false, true})) << "the stored level, applied, shows";
}

// Each level is applied and stored and lights its own highlight only; level 0 and a level past
// the row have none.
TEST(Settings, QualityLevelsAndTheirHighlights) {
  struct Case {
    int level;
    std::vector<bool> shown;
  } cases[] = {{3, {false, false, true}}, {1, {true, false, false}}, {2, {false, true, false}},
               {0, {false, false, false}}, {4, {false, false, false}}};
  SettingsRun g;
  g.open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    g.st.panel->SetQuality(c.level);
    EXPECT_EQ(g.quality->requested.back(), c.level);
    EXPECT_EQ(g.prefs().getInt("Quality"), c.level);
    EXPECT_EQ(g.st.shown(), c.shown);
  }
}

// The slider at 0.4 stores 0.4 and the next run's menu plays at 0.4; at 0 the next start puts the
// output's own volume back and stores it.
TEST(Settings, TheVolumeIsKeptAcrossARestartUnlessItWasZero) {
  // Not a TempFolder: each run's own would have the same name, and remove it when it ends.
  const std::string shared = dataFolderPath("shared");
  auto run = [&](float master, const std::function<void(SettingsRun&)>& f) {
    SettingsRun g(master);
    auto folder = std::make_shared<DataFolder>(shared);
    g.engine.setService<PreferenceStore>(std::make_shared<PreferenceStore>(*folder));
    g.engine.setService<DataFolder>(folder);
    g.open();
    f(g);
  };
  run(1.f, [](SettingsRun& g) {
    g.st.slider->setValue(0.4f);
    EXPECT_FLOAT_EQ(g.audio->masterVolume(), 0.4f);
    EXPECT_FLOAT_EQ(g.prefs().getFloat("Sound"), 0.4f);
  });
  run(1.f, [](SettingsRun& g) {
    EXPECT_FLOAT_EQ(g.audio->masterVolume(), 0.4f) << "restored when the panel starts";
    EXPECT_FLOAT_EQ(g.st.slider->value, 0.4f);
    g.st.slider->setValue(0.f);
    EXPECT_FLOAT_EQ(g.audio->masterVolume(), 0.f);
    EXPECT_FLOAT_EQ(g.prefs().getFloat("Sound"), 0.f);
  });
  run(0.9f, [](SettingsRun& g) {
    EXPECT_FLOAT_EQ(g.prefs().getFloat("Sound"), 0.9f) << "a stored 0 counts as never set";
    EXPECT_FLOAT_EQ(g.st.slider->value, 0.9f);
    EXPECT_FLOAT_EQ(g.audio->masterVolume(), 0.9f);
  });
  std::filesystem::remove_all(shared);
}

// Every effect plays its clip once on the manager's own source, and two overlap in full; the
// mute list, stop, and the collecting source for its callers.
TEST(SoundManager, EffectsPlayOnItsSourceAndOverlap) {
  Front g;
  AudioManager* am = nullptr;
  AudioSource* other = nullptr;
  g.plainScene("Play", [&](Scene& s) {
    am = soundManager(s);
    other = s.create("music")->add<AudioSource>();
    am->audiotoMute = {other, am->cashCollectingAudio};
  });
  ASSERT_TRUE(succeeded(g.engine.loadScene("Play")));
  EXPECT_EQ(AudioManager::instance, am);
  EXPECT_EQ(sound::instance(), am);
  am->ButtonClick();
  am->UpgradeSound();
  am->UnLockedRoomSound();
  am->UnLockedstackSound();
  am->PickAndDropSound();
  g.engine.frames(6);  // 0.1 s
  am->PickAndDropSound();
  for (const char* clip : {"buttonClick", "upgrade", "unlockRoom", "unlockStack"}) EXPECT_EQ(g.audio->count("start", clip), 1) << clip;
  EXPECT_EQ(g.audio->count("start", "pick"), 2);
  AudioSource* own = am->gameSource();
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(own->oneShotCount(), 6);
  int picks = 0;
  for (const AudioSource::Voice& v : own->voices()) picks += v.clip == "pick";
  EXPECT_EQ(picks, 2) << "the first pick still sounds while the second starts";
  am->MuteAudio();
  EXPECT_TRUE(other->mute);
  EXPECT_TRUE(am->cashCollectingAudio->mute);
  EXPECT_FALSE(own->mute);
  am->UnMuteAudio();
  EXPECT_FALSE(other->mute);
  am->StopSound();
  EXPECT_FALSE(own->isPlaying());
  sound::startCollecting();
  sound::startCollecting();
  EXPECT_EQ(am->cashCollectingAudio->playCount(), 1);
  sound::stopCollecting();
  EXPECT_FALSE(am->cashCollectingAudio->isPlaying());
}

// The game's own effects beyond the sound manager's first five each play their clip once, and
// one the designers left without a clip plays nothing.
TEST(SoundManager, TheGamesOwnEffectsPlayTheirClips) {
  Front g;
  AudioManager* am = nullptr;
  g.plainScene("Play", [&](Scene& s) {
    am = soundManager(s);
    am->unlockCounterSound = "unlockCounter";
    am->happySound = "happy";
    am->sadSound = "sad";
    am->rewardSound = "reward";
    am->skinBoughtSound = "skinBought";
  });
  ASSERT_TRUE(succeeded(g.engine.loadScene("Play")));
  sound::counterUnlocked();
  sound::customerHappy();
  sound::customerSad();
  sound::reward();
  sound::skinBought();
  sound::tutorialDone();  // no clip given
  for (const char* clip : {"unlockCounter", "happy", "sad", "reward", "skinBought"})
    EXPECT_EQ(g.audio->count("start", clip), 1) << clip;
  EXPECT_EQ(am->gameSource()->oneShotCount(), 5);
}

// The music loops from the start at the volume kept under "Music" (full when never set, and a
// stored 0 stays silent, unlike "Sound"), scaled from its source's own volume, under the master
// volume; its slider sets and keeps it.
TEST(SoundManager, TheMusicLoopsAtItsOwnKeptVolume) {
  const std::string shared = dataFolderPath("music");
  auto run = [&](const std::function<void(SettingsRun&, AudioSource&)>& f) {
    SettingsRun g(0.5f);
    auto folder = std::make_shared<DataFolder>(shared);
    g.engine.setService<PreferenceStore>(std::make_shared<PreferenceStore>(*folder));
    AudioSource* music = nullptr;
    g.plainScene("Music", [&](Scene& s) {
      AudioManager* am = soundManager(s);
      music = s.create("music", &am->object())->add<AudioSource>();
      music->clip = "music";
      music->loop = true;
      music->volume = 0.4f;
      am->musicAudio = music;
      g.st = Settings{};
      g.st.build(s);
      g.st.music = s.create("musicVolume", &g.st.panel->object())->add<Slider>();
      g.st.panel->musicSlider = g.st.music;
      g.st.music->onValueChanged.add(*g.st.panel, [p = g.st.panel](float v) { p->ChangeMusic(v); });
    });
    ASSERT_TRUE(succeeded(g.engine.loadScene("Music")));
    f(g, *music);
  };
  run([](SettingsRun& g, AudioSource& music) {
    EXPECT_TRUE(music.isPlaying());
    EXPECT_EQ(g.audio->count("start", "music"), 1);
    EXPECT_FLOAT_EQ(g.prefs().getFloat("Music"), 1.f) << "full when never set";
    EXPECT_FLOAT_EQ(g.st.music->value, 1.f);
    EXPECT_FLOAT_EQ(music.volume, 0.4f);
    EXPECT_FLOAT_EQ(music.effectiveVolume(), 0.2f) << "under the master volume";
    g.st.music->setValue(0.5f);
    EXPECT_FLOAT_EQ(music.volume, 0.2f);
    EXPECT_FLOAT_EQ(g.prefs().getFloat("Music"), 0.5f);
  });
  run([](SettingsRun& g, AudioSource& music) {
    EXPECT_FLOAT_EQ(music.volume, 0.2f) << "kept across a restart";
    EXPECT_FLOAT_EQ(g.st.music->value, 0.5f);
    g.st.music->setValue(0.f);
  });
  run([](SettingsRun& g, AudioSource& music) {
    EXPECT_FLOAT_EQ(music.volume, 0.f) << "silenced stays silent";
    EXPECT_FLOAT_EQ(g.prefs().getFloat("Music"), 0.f);
    EXPECT_FLOAT_EQ(g.prefs().getFloat("Sound"), 0.5f) << "the master volume has a key of its own";
  });
  std::filesystem::remove_all(shared);
}

// The one created last is the instance; a destroyed manager takes its instance with it, and the
// game's calls are then skipped after one line.
TEST(SoundManager, TheInstanceGoesWithItsManager) {
  Front g;
  AudioManager *first = nullptr, *second = nullptr;
  g.plainScene("Play", [&](Scene& s) {
    first = soundManager(s);
    second = soundManager(s);
  });
  ASSERT_TRUE(succeeded(g.engine.loadScene("Play")));
  EXPECT_EQ(AudioManager::instance, second);
  g.engine.destroy(&second->object());
  g.engine.frame(1.f / 60);
  EXPECT_EQ(AudioManager::instance, nullptr);
  EXPECT_EQ(sound::instance(), nullptr);
  sound::click();
  sound::pickAndDrop();
  EXPECT_EQ(g.log.count("No AudioManager in this scene: its sounds are skipped"), 1);
  EXPECT_EQ(g.audio->count("start"), 0);
  g.plainScene("Empty", [](Scene& s) { s.create("nothing"); });
  ASSERT_TRUE(succeeded(g.engine.loadScene("Empty")));
  EXPECT_EQ(AudioManager::instance, nullptr);
}
