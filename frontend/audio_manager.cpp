/*
 * Plays short effects by clip name on the object's own audio source, and a music loop on a
 * separate one at the stored volume. The manager makes itself reachable at creation, both as
 * instance and through the sound link, before its first activation has looked up the source. The
 * effect methods all go through playOnce(), which therefore looks the source up itself if needed.
 * leave() undoes the publishing when the manager goes.
 */
#include "frontend/audio_manager.h"

#include <algorithm>
#include <cmath>

#include "platform/data/registry.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/services/audio.h"
#include "platform/services/preferences.h"

namespace sf {

SF_REGISTER_TYPE(AudioManager);

void AudioManager::describe(TypeBuilder<AudioManager>& t) {
  t.fields(SF_MEMBERS(cashCollectingAudio, audiotoMute, buttonClick, PickSound, unlockRoomSound, unlockStacksSound,
                      upgradeSound, unlockCounterSound, happySound, sadSound, rewardSound, skinBoughtSound,
                      tutorialDoneSound, musicAudio))
      .state(SF_MEMBERS(gameAudio))
      .ops(SF_MEMBERS(ButtonClick, PickAndDropSound, UpgradeSound, UnLockedRoomSound, UnLockedstackSound, StopSound,
                      MuteAudio, UnMuteAudio, SetMusicVolume));
}

AudioManager* AudioManager::instance = nullptr;

// leave() can run twice, from onDestroyed() and from here, so it has to stay harmless when
// repeated.
AudioManager::~AudioManager() { leave(); }

void AudioManager::onCreated() {
  instance = this;
  sound::publish(this);
}

void AudioManager::onFirstActivated() {
  gameAudio = object().get<AudioSource>();
  if (!musicAudio) return;
  const PreferenceStore* prefs = engine().service<PreferenceStore>();
  // The volume is set before the loop starts, so the music does not begin at its loudest and then
  // drop.
  SetMusicVolume(prefs && prefs->hasKey(kMusicKey) ? prefs->getFloat(kMusicKey) : 1.f);
  if (!musicAudio->isPlaying()) musicAudio->play();
}

void AudioManager::SetMusicVolume(float volume) {
  if (!musicAudio) return;
  // Its own volume is the loudest, whoever asks first (the settings may start before it).
  if (musicLoudest_ < 0) musicLoudest_ = musicAudio->volume;
  // Scales from the remembered loudest volume, not the present one, so repeated calls do not add
  // up. A source at 0.8 goes to 0.4 for a volume of 0.5 and back to 0.8 for 1. A volume that is
  // not finite counts as 1.
  musicAudio->volume = musicLoudest_ * (std::isfinite(volume) ? std::clamp(volume, 0.f, 1.f) : 1.f);
}

// A manager that goes takes its instance with it, so nothing plays through a freed one.
void AudioManager::onDestroyed() { leave(); }

void AudioManager::leave() {
  // Cleared only if it still points here: an older manager that goes after a newer one was created
  // must not take the newer one's place away.
  if (instance == this) instance = nullptr;
  sound::withdraw(this);
}

void AudioManager::playOnce(const std::string& clip) {
  if (clip.empty()) return;  // an effect the designers left silent
  // A call before the first activation (another behaviour starting first) finds the source too.
  if (!gameAudio) gameAudio = object().get<AudioSource>();
  SF_FAIL_IF(!gameAudio, "AudioManager {}: no audio source on its object, \"{}\" is not played", object().name, clip);
  gameAudio->playOneShot(clip);
}

void AudioManager::ButtonClick() { playOnce(buttonClick); }
void AudioManager::PickAndDropSound() { playOnce(PickSound); }
void AudioManager::UpgradeSound() { playOnce(upgradeSound); }
void AudioManager::UnLockedRoomSound() { playOnce(unlockRoomSound); }
void AudioManager::UnLockedstackSound() { playOnce(unlockStacksSound); }
void AudioManager::UnLockedCounterSound() { playOnce(unlockCounterSound); }
void AudioManager::CustomerHappySound() { playOnce(happySound); }
void AudioManager::CustomerSadSound() { playOnce(sadSound); }
void AudioManager::RewardSound() { playOnce(rewardSound); }
void AudioManager::SkinBoughtSound() { playOnce(skinBoughtSound); }
void AudioManager::TutorialDoneSound() { playOnce(tutorialDoneSound); }

// Acts on the effects source alone and does not touch musicAudio.
void AudioManager::StopSound() {
  if (gameAudio) gameAudio->stop();
}

// Sets the mute flag and leaves the volume as it is, so unmuting brings each source back at its
// own level.
void AudioManager::MuteAudio() {
  for (AudioSource* a : audiotoMute)
    if (a) a->mute = true;
}

void AudioManager::UnMuteAudio() {
  for (AudioSource* a : audiotoMute)
    if (a) a->mute = false;
}

}  // namespace sf
