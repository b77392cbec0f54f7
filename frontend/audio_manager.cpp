/*
 * Plays one-shot effects through the audio source on the manager's own object, and mutes or
 * unmutes a separate list of sources. Creation publishes the manager in two places, the static
 * instance and the sound link, and leave undoes both. The effect methods differ only in the clip
 * name they hand to playOnce.
 */
#include "frontend/audio_manager.h"

#include "platform/data/registry.h"
#include "platform/engine/log.h"
#include "platform/services/audio.h"

namespace sf {

SF_REGISTER_TYPE(AudioManager);

void AudioManager::describe(TypeBuilder<AudioManager>& t) {
  t.fields(SF_MEMBERS(cashCollectingAudio, audiotoMute, buttonClick, PickSound, unlockRoomSound, unlockStacksSound,
                      upgradeSound))
      .state(SF_MEMBERS(gameAudio))
      .ops(SF_MEMBERS(ButtonClick, PickAndDropSound, UpgradeSound, UnLockedRoomSound, UnLockedstackSound, StopSound,
                      MuteAudio, UnMuteAudio));
}

// Set in onCreated, so code that runs in a first activation can already read it; null when no
// manager is alive.
AudioManager* AudioManager::instance = nullptr;

AudioManager::~AudioManager() { leave(); }

void AudioManager::onCreated() {
  instance = this;
  sound::publish(this);
}

void AudioManager::onFirstActivated() { gameAudio = object().get<AudioSource>(); }

// A manager that goes takes its instance with it, so nothing plays through a freed one.
void AudioManager::onDestroyed() { leave(); }

// Runs from both onDestroyed and the destructor, so it must bear being called twice. The
// comparison matters when a newer manager has taken over: the older one leaving must not clear the
// newer one's instance.
void AudioManager::leave() {
  if (instance == this) instance = nullptr;
  sound::withdraw(this);
}

void AudioManager::playOnce(const std::string& clip) {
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

void AudioManager::StopSound() {
  if (gameAudio) gameAudio->stop();
}

// Only the listed sources change; the manager's own source is affected only if it is in the list
// too.
void AudioManager::MuteAudio() {
  for (AudioSource* a : audiotoMute)
    if (a) a->mute = true;
}

void AudioManager::UnMuteAudio() {
  for (AudioSource* a : audiotoMute)
    if (a) a->mute = false;
}

}  // namespace sf
