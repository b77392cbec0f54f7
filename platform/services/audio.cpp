/*
 * Plays clips as timed voices: a source lists its voices with the seconds left and tells the Audio
 * service, if the engine has one, when they start or are stopped. onFrame counts voices down and
 * drops finished ones without telling the output. The headless output makes no sound but supplies
 * the master volume and clip lengths; the recording one also logs what it is told.
 */
#include "platform/services/audio.h"

#include <algorithm>
#include <cmath>

#include "platform/data/registry.h"
#include "platform/engine/engine.h"

namespace sf {

SF_REGISTER_TYPE(AudioSource);

void AudioSource::describe(TypeBuilder<AudioSource>& t) {
  t.fields(SF_MEMBERS(clip, volume, mute, loop, playOnActivation))
      .ops(SF_MEMBERS(play, playOneShot, stop));
}

void HeadlessAudio::setMasterVolume(float volume) {
  // std::clamp would let a NaN through, so a volume that is not finite leaves the old one in
  // place.
  if (!std::isfinite(volume)) return;
  master_ = std::clamp(volume, 0.f, 1.f);
}

float HeadlessAudio::clipLength(const std::string& clip) const {
  auto it = lengths_.find(clip);
  return it == lengths_.end() ? defaultLength_ : it->second;
}

void RecordingAudio::setMasterVolume(float volume) {
  HeadlessAudio::setMasterVolume(volume);
  // Logs the volume in force, not the argument: 1.5 is logged as 1.
  calls.push_back({"master", "", "", false, masterVolume()});
}

void RecordingAudio::started(const AudioSource& s, const std::string& clip, bool oneShot) {
  calls.push_back({"start", s.object().name, clip, oneShot, 0});
}

void RecordingAudio::stopped(const AudioSource& s) { calls.push_back({"stop", s.object().name, "", false, 0}); }

int RecordingAudio::count(const std::string& what, const std::string& clip) const {
  return int(std::count_if(calls.begin(), calls.end(), [&](const Call& c) {
    return c.what == what && (clip.empty() || c.clip == clip);
  }));
}

Audio* AudioSource::output() const { return engine().service<Audio>(); }

float AudioSource::lengthOf(const std::string& c) const {
  Audio* out = output();
  return out ? out->clipLength(c) : 1.f;
}

void AudioSource::play() {
  if (clip.empty()) return;
  // The main clip restarts; one-shots already sounding go on.
  std::erase_if(voices_, [](const Voice& v) { return !v.oneShot; });
  // The length is read once, here; changing it later does not affect this voice.
  voices_.push_back({clip, lengthOf(clip), false});
  ++plays_;
  if (Audio* out = output()) {
    told_ = true;
    out->started(*this, clip, false);
  }
}

void AudioSource::playOneShot(const std::string& oneShotClip) {
  if (oneShotClip.empty()) return;
  voices_.push_back({oneShotClip, lengthOf(oneShotClip), true});
  ++oneShots_;
  if (Audio* out = output()) {
    told_ = true;
    out->started(*this, oneShotClip, true);
  }
}

void AudioSource::stop() {
  // A silent source reports nothing, so deactivation followed by destruction gives one stop, not
  // two.
  if (voices_.empty()) return;
  voices_.clear();
  if (Audio* out = output()) out->stopped(*this);
}

float AudioSource::effectiveVolume() const {
  if (mute) return 0.f;
  Audio* out = output();
  return std::clamp(volume, 0.f, 1.f) * (out ? out->masterVolume() : 1.f);
}

void AudioSource::onActivated() {
  if (playOnActivation) play();
}

void AudioSource::onFrame() {
  const float dt = engine().time().unscaledDelta;
  std::erase_if(voices_, [&](Voice& v) {
    // A looping main voice is not counted down, so a 2 s clip whose loop is cleared after 10 s
    // still lasts 2 s more.
    if (!v.oneShot && loop) return false;
    v.remaining -= dt;
    return v.remaining <= 0;
  });
}

AudioSource::~AudioSource() {
  // Only a source that played is attached to an object (and so has an engine to ask).
  if (told_)
    if (Audio* out = output()) out->released(*this);
}

void AudioSource::onDeactivated() { stop(); }
void AudioSource::onDestroyed() { stop(); }

}  // namespace sf
