#pragma once
// Sound made and mixed by the game itself: clips synthesised from designer recipes (tones and
// noise with envelopes), and a mixer that plays the audio sources' voices into samples. The
// window's sound device plays what the mixer renders; tests render it into memory.
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/engine/result.h"
#include "platform/services/audio.h"

namespace sf {

// Mono samples in -1..1.
struct SoundClip {
  int rate = 48000;
  std::vector<float> samples;
  float seconds() const { return rate > 0 ? float(samples.size()) / float(rate) : 0.f; }
};

enum class Wave { sine, square, triangle, saw, noise };

// One tone of a clip: a wave whose pitch slides from `from` to `to` Hz over its length, shaped
// by a linear attack and release.
struct TonePart {
  Wave wave = Wave::sine;
  float from = 440.f;    // Hz
  float to = 440.f;      // Hz at the end
  float start = 0.f;     // seconds into the clip
  float length = 0.1f;   // seconds; > 0
  float volume = 1.f;    // 0..1
  float attack = 0.005f; // seconds to full volume
  float release = 0.02f; // seconds to silence at the end
};

// The parts mixed together (the same samples on every run).
SoundClip synthesise(const std::vector<TonePart>& parts, int rate);

// Reads a recipe file: {"clips": {"name": [part, ...], ...}} where a part is
// {"wave": "sine|square|triangle|saw|noise", "from": Hz, "to": Hz, "start": s, "length": s,
//  "volume": 0..1, "attack": s, "release": s} (all but "length" optional). Returns the clips by
// name, or the one problem (file, clip, part and what is wrong).
Result<std::map<std::string, SoundClip>> loadClipRecipes(const std::string& path, int rate);

// The audio output that mixes: each source's main clip (looping while the source loops) and its
// overlapping one-shots, at the source's volume (none while muted) times the master volume.
class MixingAudio : public Audio {
 public:
  explicit MixingAudio(int rate = 48000) : rate_(rate) {}

  int rate() const { return rate_; }
  void addClip(const std::string& name, SoundClip clip);
  bool hasClip(const std::string& name) const { return clips_.count(name) != 0; }
  size_t clipCount() const { return clips_.size(); }

  float masterVolume() const override { return master_; }
  void setMasterVolume(float volume) override;
  float clipLength(const std::string& clip) const override;
  void started(const AudioSource& source, const std::string& clip, bool oneShot) override;
  void stopped(const AudioSource& source) override;
  void released(const AudioSource& source) override { stopped(source); }

  // Writes the next `frames` mono samples (the voices summed, limited to -1..1) and moves the
  // voices on; voices that ended are dropped.
  void render(float* out, size_t frames);
  size_t voiceCount() const { return voices_.size(); }

 private:
  struct Voice {
    const AudioSource* source;
    const SoundClip* clip;
    size_t at = 0;
    bool oneShot = false;
  };
  int rate_;
  float master_ = 1.f;
  std::map<std::string, SoundClip> clips_;
  std::vector<Voice> voices_;
  std::set<std::string> unknown_;  // clips already reported missing
};

}  // namespace sf
