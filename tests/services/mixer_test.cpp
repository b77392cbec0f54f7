// The game's own sound: clips synthesised from recipes, and the mixer that plays the audio
// sources' voices at their volume, rendered into memory.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/services/audio.h"
#include "platform/services/mixer.h"
#include "tests/support/status.h"

using namespace sf;

namespace {

float peak(const std::vector<float>& s) {
  float m = 0.f;
  for (float x : s) m = std::max(m, std::fabs(x));
  return m;
}

// Sums in double, so that many small squares do not get lost against a large total. An empty clip
// gives 0 and avoids a division by zero.
float rms(const std::vector<float>& s) {
  double sum = 0;
  for (float x : s) sum += double(x) * x;
  return s.empty() ? 0.f : float(std::sqrt(sum / double(s.size())));
}

// A clip that holds one level, so that every rendered sample shows the gain exactly.
SoundClip level(float value, size_t samples) {
  // The rate equals that of the mixer below, so one clip sample becomes one output sample and
  // positions can be counted exactly.
  SoundClip c;
  c.rate = 1000;
  c.samples.assign(samples, value);
  return c;
}

// Sets up an engine with a mixer at 1000 samples a second, two constant clips and one source.
// Samples are then milliseconds: "half" lasts 0.1 s and "tenth" 0.03 s.
struct MixerTest : ::testing::Test {
  Engine engine;
  std::shared_ptr<MixingAudio> mixer = std::make_shared<MixingAudio>(1000);
  AudioSource* source = nullptr;

  void SetUp() override {
    engine.setService<Audio>(mixer);
    mixer->addClip("half", level(0.5f, 100));
    mixer->addClip("tenth", level(0.1f, 30));
    source = engine.create("speaker")->add<AudioSource>();
  }
  std::vector<float> render(size_t n) {
    // The buffer starts at -9, a level no clip here can produce, so any sample that render leaves
    // unwritten is noticed.
    std::vector<float> out(n, -9.f);
    mixer->render(out.data(), n);
    return out;
  }
};

}  // namespace

TEST_F(MixerTest, VoicesPlayAtTheSourcesVolumeTimesTheMaster) {
  EXPECT_EQ(render(10), std::vector<float>(10, 0.f)) << "silence when nothing plays";
  mixer->setMasterVolume(0.8f);
  source->volume = 0.5f;
  source->clip = "half";
  source->play();
  std::vector<float> out = render(40);
  // The clip's 0.5 times the source's 0.5 times the master's 0.8 gives 0.2.
  EXPECT_FLOAT_EQ(out[0], 0.2f);
  EXPECT_FLOAT_EQ(out[39], 0.2f);
  source->mute = true;
  EXPECT_EQ(peak(render(10)), 0.f);
  source->mute = false;
  mixer->setMasterVolume(1.f);
  // Volumes are read while rendering, so the new master applies to a voice already playing: 0.5 *
  // 0.5 * 1 = 0.25.
  EXPECT_FLOAT_EQ(render(10)[5], 0.25f);
  // The clip ends after its 100 samples: the voice goes.
  out = render(60);
  // So far 40 + 10 + 10 samples have been used, the muted ones included, as a muted voice keeps
  // moving on. That leaves 40, with index 39 the last.
  EXPECT_FLOAT_EQ(out[39], 0.25f);
  EXPECT_EQ(out[40], 0.f);
  EXPECT_EQ(mixer->voiceCount(), 0u);
  EXPECT_FLOAT_EQ(mixer->clipLength("half"), 0.1f);
}

TEST_F(MixerTest, OneShotsOverlapLoopsGoOnAndStopSilencesTheSource) {
  source->clip = "half";
  source->loop = true;
  source->play();
  source->playOneShot("tenth");
  // Moves the first one-shot to sample 20 of its 30, so that it ends 10 samples into the next
  // block.
  render(20);
  source->playOneShot("tenth");  // while the first one still sounds
  std::vector<float> out = render(20);
  // The sum is 0.5 + 0.1 + 0.1; from index 10 on one of the tenths is missing.
  EXPECT_FLOAT_EQ(out[0], 0.7f) << "the main clip and two one-shots together";
  EXPECT_FLOAT_EQ(out[10], 0.6f) << "the first one-shot has ended";
  out = render(300);
  // 300 samples are three times the length of the clip, so without looping this would be silence.
  // The second one-shot is over as well.
  EXPECT_FLOAT_EQ(out[299], 0.5f) << "the main clip loops";
  EXPECT_EQ(mixer->voiceCount(), 1u);
  source->play();  // playing again restarts the main clip, it does not add one
  EXPECT_EQ(mixer->voiceCount(), 1u);
  source->stop();
  EXPECT_EQ(peak(render(10)), 0.f);

  // A sum beyond full scale is limited, not wrapped.
  mixer->addClip("loud", level(0.9f, 50));
  source->playOneShot("loud");
  source->playOneShot("loud");
  // The two voices add up to 1.8, which is cut to 1.
  EXPECT_EQ(render(5)[0], 1.f);
}

TEST_F(MixerTest, ASourceThatGoesAwayTakesItsVoicesAlong) {
  source->clip = "half";
  source->loop = true;
  source->play();
  auto* other = engine.create("other")->add<AudioSource>();
  other->playOneShot("half");
  ASSERT_EQ(mixer->voiceCount(), 2u);
  // Nothing is rendered between playing and counting, so no voice can run out by itself. Each one
  // that disappears does so because its source was destroyed.
  engine.destroy(&source->object());
  engine.frames(1);
  EXPECT_EQ(mixer->voiceCount(), 1u);
  engine.destroy(&other->object());
  engine.frames(1);
  EXPECT_EQ(mixer->voiceCount(), 0u);
  EXPECT_EQ(peak(render(10)), 0.f);
}

TEST_F(MixerTest, AnUnknownClipIsReportedOnceAndPlaysSilent) {
  LogCapture log;
  source->playOneShot("nope");
  source->playOneShot("nope");
  // The second play of the same unknown name adds no further message; a sound triggered often
  // would otherwise flood the log.
  EXPECT_EQ(log.errors(), std::vector<std::string>{"No sound clip \"nope\": it plays silent"});
  EXPECT_EQ(mixer->voiceCount(), 0u);
}

TEST(SoundSynthesis, TonesHaveTheirLengthPitchAndVolume) {
  TonePart tone;
  tone.wave = Wave::sine;
  tone.from = tone.to = 1000.f;
  tone.length = 0.5f;
  tone.volume = 0.6f;
  // Without attack and release the tone is at full level throughout, which the exact RMS below
  // needs.
  tone.attack = tone.release = 0.f;
  const SoundClip c = synthesise({tone}, 48000);
  // Half a second at 48000 samples a second.
  ASSERT_EQ(c.samples.size(), 24000u);
  EXPECT_NEAR(peak(c.samples), 0.6f, 1e-3f);
  // The RMS of a sine is its peak divided by the square root of 2, here about 0.424.
  EXPECT_NEAR(rms(c.samples), 0.6f / std::sqrt(2.f), 1e-3f);
  int rises = 0;  // upward zero crossings: one per cycle
  for (size_t i = 1; i < c.samples.size(); ++i) rises += c.samples[i - 1] < 0.f && c.samples[i] >= 0.f;
  // 1000 cycles a second for 0.5 s make 500; one may be missed where the clip begins or ends.
  EXPECT_NEAR(rises, 500, 1);

  // A second part later in the clip lengthens it; the envelope starts and ends at silence.
  TonePart late = tone;
  late.wave = Wave::noise;
  late.start = 0.75f;
  late.length = 0.25f;
  late.attack = late.release = 0.05f;
  const SoundClip two = synthesise({tone, late}, 48000);
  ASSERT_EQ(two.samples.size(), 48000u);
  // Sample 30000 is at 0.625 s, between the end of the tone at 0.5 s and the start of the noise at
  // 0.75 s.
  EXPECT_EQ(two.samples[30000], 0.f) << "the gap between the parts is silent";
  // Sample 36000 is the first of the noise, where the attack has just begun.
  EXPECT_LT(std::fabs(two.samples[36000]), 1e-3f);
  // The attack takes 2400 samples and is over at 38400, so from 40000 on the noise has reached its
  // full level.
  EXPECT_GT(peak(std::vector<float>(two.samples.begin() + 40000, two.samples.end())), 0.3f);
  // The noise must come out the same each time, or clips would differ between runs.
  EXPECT_EQ(synthesise({tone, late}, 48000).samples, two.samples) << "the same on every run";
}

TEST(SoundSynthesis, TheShippedRecipesMakeEveryClip) {
  auto made = loadClipRecipes(std::string(SHOPFLOOR_ASSETS) + "/audio/clips.json", 48000);
  ASSERT_TRUE(succeeded(made));
  std::map<std::string, SoundClip>& clips = *made;
  for (const char* name : {"buttonClick", "pick", "unlockRoom", "unlockStack", "upgrade", "cashCollecting", "cashIn"}) {
    // Checked before the lookup, since indexing the map with a missing name would quietly add an
    // empty clip.
    ASSERT_TRUE(clips.count(name)) << name;
    const SoundClip& c = clips[name];
    EXPECT_GT(c.seconds(), 0.02f) << name;
    EXPECT_LT(c.seconds(), 1.5f) << name;
    EXPECT_GT(peak(c.samples), 0.1f) << name << " is nearly silent";
  }
}

TEST(SoundSynthesis, ARecipeWithAFaultSaysWhereAndMakesNothing) {
  struct Case {
    const char* text;
    const char* why;
  };
  // Parts are numbered from 1. In the second case the fault is reported for part 2, which shows
  // that a part with nothing but a length is accepted.
  const Case cases[] = {
      {R"({"clips": {"a": [{"wave": "hum", "length": 0.1}]}})", "clip \"a\", part 1: \"wave\" is \"hum\""},
      {R"({"clips": {"a": [{"length": 0.1}, {"from": 200}]}})", "clip \"a\", part 2: no \"length\""},
      {R"({"clips": {"a": [{"length": 0.1, "volume": 2}]}})", "\"volume\" is 2"},
      {R"({"clips": {"a": [{"length": 0.1, "pitch": 2}]}})", "unknown entry \"pitch\""},
      {R"({"clips": {"a": [{"length": "long"}]}})", "\"length\" is not a number"},
      {R"({"clips": {"a": []}})", "expected a list of parts"},
      {R"({"clip": {}})", "unknown entry \"clip\""},
      {R"({"clips": )", "not valid JSON"},
  };
  const std::string path = (std::filesystem::temp_directory_path() / "sf-recipe-test.json").string();
  for (const Case& c : cases) {
    // The stream is a temporary that closes at the end of this statement, so the whole text is on
    // disk before it is loaded. Truncating clears the previous case.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << c.text;
    const auto clips = loadClipRecipes(path, 1000);
    EXPECT_FALSE(clips.ok()) << c.text;
    const std::string err = clips.error().message();
    EXPECT_NE(err.find(c.why), std::string::npos) << c.text << "\n" << err;
    EXPECT_NE(err.find(path), std::string::npos) << err;
  }
  std::filesystem::remove(path);
  // With the file removed, the same path checks the message for a missing one.
  EXPECT_EQ(loadClipRecipes(path, 1000).error().message(), path + ": no such file");
}
