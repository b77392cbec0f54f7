/*
 * Turns recipes into samples and mixes playing clips into an output buffer. loadClipRecipes checks
 * each part and passes a clip's parts to synthesise; clips reach the mixer by name through
 * addClip. started() adds a voice that points at its source and its stored clip, render() advances
 * the voices, and stopped() removes them. Because voices hold plain pointers, a source must be
 * reported stopped or released before it is destroyed.
 */
#include "platform/services/mixer.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/engine/log.h"
#include "platform/services/json_file.h"

namespace sf {

using nlohmann::json;

// ---------------------------------------------------------------- synthesis

SoundClip synthesise(const std::vector<TonePart>& parts, int rate) {
  SoundClip clip;
  clip.rate = rate;
  float end = 0.f;
  for (const TonePart& p : parts) end = std::max(end, p.start + p.length);
  // The clip lasts until its latest part ends, so a part starting at 0.2 s for 0.3 s gives 0.5 s.
  // No parts give no samples.
  clip.samples.assign(size_t(std::ceil(end * float(rate))), 0.f);
  uint32_t noise = 0x9e3779b9u;  // the same hiss on every run
  for (const TonePart& p : parts) {
    const size_t first = size_t(p.start * float(rate));
    const size_t n = size_t(p.length * float(rate));
    double phase = 0;  // in cycles
    // Start and length are rounded to samples separately from the clip's end, hence the second
    // bound.
    for (size_t i = 0; i < n && first + i < clip.samples.size(); ++i) {
      const float t = float(i) / float(rate);
      const float hz = p.from + (p.to - p.from) * (t / p.length);
      // Summing the phase sample by sample keeps a slide true to its pitches. Using hz * t instead
      // would make a slide from 400 to 600 Hz end at 800.
      phase += double(hz) / rate;
      const double x = phase - std::floor(phase);
      float v = 0.f;
      switch (p.wave) {
        case Wave::sine: v = float(std::sin(2 * std::numbers::pi * x)); break;
        case Wave::square: v = x < 0.5 ? 1.f : -1.f; break;
        // Rises from -1 at x = 0 to 1 at 0.5, then falls back to -1.
        case Wave::triangle: v = float(x < 0.5 ? 4 * x - 1 : 3 - 4 * x); break;
        case Wave::saw: v = float(2 * x - 1); break;
        case Wave::noise:
          // An xorshift step, which can never leave zero, so the seed must not be zero. The state
          // runs on across parts, so two noise parts in one clip differ.
          noise ^= noise << 13, noise ^= noise >> 17, noise ^= noise << 5;
          v = float(noise) / float(UINT32_MAX) * 2.f - 1.f;
          break;
      }
      float env = 1.f;
      if (p.attack > 0.f && t < p.attack) env = t / p.attack;
      const float left = p.length - t;
      // In a short part the attack and release can overlap, and the smaller wins. With length
      // 0.01, attack 0.005 and release 0.02, at t = 0.005 the attack is complete but the release
      // allows only 0.005 / 0.02 = 0.25.
      if (p.release > 0.f && left < p.release) env = std::min(env, left / p.release);
      clip.samples[first + i] += v * env * p.volume;
    }
  }
  // Overlapping parts can sum past full scale; the peaks are cut, not scaled down.
  for (float& s : clip.samples) s = std::clamp(s, -1.f, 1.f);
  return clip;
}

namespace {

// Holds only what is wrong with a part; loadClipRecipes catches it and adds the file, clip and
// part number.
struct RecipeError {
  std::string what;
};

// A missing key returns the fallback without a range check.
float number(const json& part, const char* key, float fallback, double lo, double hi) {
  auto it = part.find(key);
  if (it == part.end()) return fallback;
  if (!it->is_number()) throw RecipeError{std::string("\"") + key + "\" is not a number"};
  const double v = it->get<double>();
  if (!std::isfinite(v) || v < lo || v > hi)
    throw RecipeError{std::string("\"") + key + "\" is " + it->dump() + ", outside " + fmt::format("{}..{}", lo, hi)};
  return float(v);
}

// Names starting with an underscore are skipped, which leaves room for notes; other unknown names
// are refused, so a misspelt key is reported instead of ignored.
TonePart partFrom(const json& j) {
  if (!j.is_object()) throw RecipeError{"a part is not an object"};
  static constexpr const char* kKeys[] = {"wave", "from", "to", "start", "length", "volume", "attack", "release"};
  for (auto& [k, _] : j.items())
    if (k[0] != '_' && std::find(std::begin(kKeys), std::end(kKeys), k) == std::end(kKeys))
      throw RecipeError{"unknown entry \"" + k + "\""};
  TonePart p;
  if (auto it = j.find("wave"); it != j.end()) {
    static const std::map<std::string, Wave> kWaves = {
        {"sine", Wave::sine}, {"square", Wave::square}, {"triangle", Wave::triangle}, {"saw", Wave::saw}, {"noise", Wave::noise}};
    auto w = it->is_string() ? kWaves.find(it->get<std::string>()) : kWaves.end();
    if (w == kWaves.end()) throw RecipeError{"\"wave\" is " + it->dump() + ", not one of sine, square, triangle, saw, noise"};
    p.wave = w->second;
  }
  // Tested apart because number() would quietly use its fallback. The lower limit of 0.001 keeps
  // synthesise from dividing by a zero length.
  if (!j.contains("length")) throw RecipeError{"no \"length\""};
  p.length = number(j, "length", 0.f, 0.001, 30);
  p.from = number(j, "from", p.from, 1.f, 20000.f);
  // Must follow the reading of `from`, its fallback: a part with only "from": 880 holds 880 Hz and
  // does not slide to the default 440.
  p.to = number(j, "to", p.from, 1.f, 20000.f);
  p.start = number(j, "start", 0.f, 0.f, 30.f);
  p.volume = number(j, "volume", 1.f, 0.f, 1.f);
  p.attack = number(j, "attack", p.attack, 0.f, 30.f);
  p.release = number(j, "release", p.release, 0.f, 30.f);
  return p;
}

}  // namespace

Result<std::map<std::string, SoundClip>> loadClipRecipes(const std::string& path, int rate) {
  const auto file = readJsonObjectFile(path);
  if (!file) return Error(path + ": " + file.error().message());
  if (!*file) return Error(path + ": no such file");
  const json& doc = **file;
  for (auto& [k, _] : doc.items())
    if (k != "clips" && k[0] != '_') return Error(path + ": unknown entry \"" + k + "\"");
  auto clips = doc.find("clips");
  if (clips == doc.end() || !clips->is_object()) return Error(path + ": \"clips\" is missing or not an object");
  std::map<std::string, SoundClip> made;
  for (auto& [name, parts] : clips->items()) {
    if (!parts.is_array() || parts.empty()) return Error(path + ": clip \"" + name + "\": expected a list of parts");
    std::vector<TonePart> tones;
    for (size_t i = 0; i < parts.size(); ++i) {
      try {
        tones.push_back(partFrom(parts[i]));
      } catch (const RecipeError& e) {
        return Error(fmt::format("{}: clip \"{}\", part {}: {}", path, name, i + 1, e.what));
      }
    }
    made[name] = synthesise(tones, rate);
  }
  return made;
}

// ---------------------------------------------------------------- mixing

void MixingAudio::addClip(const std::string& name, SoundClip clip) { clips_[name] = std::move(clip); }

void MixingAudio::setMasterVolume(float volume) {
  // A NaN would pass through clamp and spoil every later sample, so such a value leaves the volume
  // as it was.
  if (std::isfinite(volume)) master_ = std::clamp(volume, 0.f, 1.f);
}

float MixingAudio::clipLength(const std::string& clip) const {
  auto it = clips_.find(clip);
  return it == clips_.end() ? 1.f : it->second.seconds();
}

void MixingAudio::started(const AudioSource& source, const std::string& clip, bool oneShot) {
  // The main clip restarts; one-shots overlap.
  if (!oneShot) std::erase_if(voices_, [&](const Voice& v) { return v.source == &source && !v.oneShot; });
  // The old main voice is already gone here, so switching to an unknown or empty clip silences the
  // source.
  auto it = clips_.find(clip);
  if (it == clips_.end()) {
    if (unknown_.insert(clip).second) Log::errorf("No sound clip \"{}\": it plays silent", clip);
    return;
  }
  // A looping voice on an empty clip would make render read a sample that does not exist.
  if (it->second.samples.empty()) return;
  // Map elements keep their address when others are added, so the clip pointer survives later
  // addClip calls.
  voices_.push_back({&source, &it->second, 0, oneShot});
}

void MixingAudio::stopped(const AudioSource& source) {
  std::erase_if(voices_, [&](const Voice& v) { return v.source == &source; });
}

void MixingAudio::render(float* out, size_t frames) {
  std::fill(out, out + frames, 0.f);
  for (Voice& v : voices_) {
    const AudioSource& s = *v.source;
    // Read on every call, so volume and mute changes reach voices that are already playing.
    const float gain = s.mute ? 0.f : std::clamp(s.volume, 0.f, 1.f) * master_;
    const bool loops = !v.oneShot && s.loop;
    const std::vector<float>& in = v.clip->samples;
    for (size_t i = 0; i < frames; ++i) {
      // Wrapping before the read lets a loop shorter than the buffer repeat several times within
      // one call.
      if (v.at >= in.size()) {
        if (!loops) break;
        v.at = 0;
      }
      out[i] += in[v.at++] * gain;
    }
  }
  // A looping main voice may rest at its end until the next call wraps it; once its source stops
  // looping, it is dropped here.
  std::erase_if(voices_, [](const Voice& v) { return v.at >= v.clip->samples.size() && !(!v.oneShot && v.source->loop); });
  for (size_t i = 0; i < frames; ++i) out[i] = std::clamp(out[i], -1.f, 1.f);
}

}  // namespace sf
