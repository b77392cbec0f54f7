// Real sound through SDL, recorded by SDL's "disk" driver into a file: what a player would
// hear, at the volume the game set.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/engine/engine.h"
#include "platform/render/sdl_audio.h"
#include "platform/services/audio.h"
#include "platform/services/headless.h"
#include "tests/support/status.h"

using namespace sf;

namespace {

struct Recorded {
  std::vector<int16_t> left;  // the left channel; the right one is checked to match
  bool channelsMatch = true;
};

Recorded readRecording(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Recorded r;
  for (size_t i = 0; i + 4 <= bytes.size(); i += 4) {
    int16_t l, rr;
    std::memcpy(&l, &bytes[i], 2);
    std::memcpy(&rr, &bytes[i + 2], 2);
    r.left.push_back(l);
    r.channelsMatch = r.channelsMatch && l == rr;
  }
  return r;
}

// Peak and root mean square of a stretch, in full scale.
std::pair<float, float> levels(const std::vector<int16_t>& s, size_t from, size_t to) {
  float peak = 0.f;
  double sum = 0;
  for (size_t i = from; i < to; ++i) {
    const float x = float(s[i]) / 32767.f;
    peak = std::max(peak, std::fabs(x));
    sum += double(x) * x;
  }
  return {peak, float(std::sqrt(sum / double(std::max<size_t>(to - from, 1))))};
}

struct DiskAudioTest : ::testing::Test {
  std::string file = (std::filesystem::temp_directory_path() / ("sf-audio-" + std::to_string(::getpid()) + ".raw")).string();
  void SetUp() override {
    ::setenv("SDL_AUDIODRIVER", "disk", 1);
    ::setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    std::filesystem::remove(file);
  }
  void TearDown() override { std::filesystem::remove(file); }
  // Runs frames in real time, the sound topped up after each as the window's run does.
  static void play(Engine& engine, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
      engine.frame(1.f / 60.f);
      std::this_thread::sleep_for(std::chrono::milliseconds(8));
    }
  }
};

}  // namespace

// A 500 Hz tone at source volume 0.5 under a master volume of 0.8 comes out at 0.4 of full
// scale; muted, it is silence.
TEST_F(DiskAudioTest, ASourcePlaysAtItsVolumeTimesTheMasterAndMutedIsSilent) {
  Engine engine;
  installHeadlessServices(engine, nullptr);
  engine.service<Audio>()->setMasterVolume(0.8f);
  ASSERT_TRUE(succeeded(installWindowAudio(engine, "/nonexistent")));
  auto* out = dynamic_cast<SdlAudio*>(engine.service<Audio>());
  ASSERT_NE(out, nullptr) << "the window's sound replaced the silent output";
  EXPECT_EQ(out->driver(), "disk");
  EXPECT_FLOAT_EQ(out->masterVolume(), 0.8f) << "the master volume carries over";
  TonePart tone;
  tone.from = tone.to = 500.f;
  tone.length = 1.f;
  tone.attack = tone.release = 0.f;
  out->addClip("tone", synthesise({tone}, SdlAudio::kRate));

  AudioSource* speaker = engine.create("speaker")->add<AudioSource>();
  speaker->clip = "tone";
  speaker->loop = true;
  speaker->volume = 0.5f;
  speaker->play();
  play(engine, 0.6);
  speaker->mute = true;
  play(engine, 0.5);
  const uint64_t queued = out->framesQueued();
  engine.setService<Audio>(std::make_shared<HeadlessAudio>());  // closes the device
  ASSERT_GT(queued, uint64_t(SdlAudio::kRate));

  const Recorded rec = readRecording(file);
  EXPECT_TRUE(rec.channelsMatch);
  ASSERT_GT(rec.left.size(), size_t(SdlAudio::kRate / 2)) << "the driver recorded too little";
  // The loud part, the first 0.4 s, in stretches of 20 ms: a busy machine may have let the
  // device run dry for a moment, so most stretches, not all, must show the tone.
  const size_t stretch = SdlAudio::kRate / 50;
  int right = 0, stretches = 0;
  float loudest = 0.f;
  for (size_t at = 0; at + stretch <= size_t(SdlAudio::kRate * 0.4); at += stretch, ++stretches) {
    const auto [peak, rms] = levels(rec.left, at, at + stretch);
    loudest = std::max(loudest, peak);
    right += std::fabs(peak - 0.4f) < 0.01f && std::fabs(rms - 0.4f / std::sqrt(2.f)) < 0.01f;
  }
  EXPECT_NEAR(loudest, 0.4f, 0.01f);
  EXPECT_GE(right, stretches * 3 / 4) << right << " of " << stretches << " stretches at the expected level";
  // The muted end: silence once what was queued ahead has played.
  const size_t n = rec.left.size();
  ASSERT_GT(n, size_t(SdlAudio::kRate * 0.8));
  EXPECT_EQ(levels(rec.left, n - size_t(SdlAudio::kRate * 0.15), n).first, 0.f);
}

TEST_F(DiskAudioTest, TheShippedClipsAreMadeWhenTheSoundOpens) {
  Engine engine;
  installHeadlessServices(engine, nullptr);
  ASSERT_TRUE(succeeded(installWindowAudio(engine, SHOPFLOOR_ASSETS)));
  auto* out = dynamic_cast<SdlAudio*>(engine.service<Audio>());
  ASSERT_NE(out, nullptr);
  EXPECT_GE(out->clipCount(), 7u);
  AudioSource* speaker = engine.create("speaker")->add<AudioSource>();
  speaker->playOneShot("buttonClick");
  speaker->playOneShot("unlockRoom");
  EXPECT_EQ(out->voiceCount(), 2u);
  play(engine, 0.9);
  EXPECT_EQ(out->voiceCount(), 0u) << "both clips have ended";
  EXPECT_FALSE(speaker->isPlaying());
}
