#pragma once
// The sound manager of a scene: the one place that plays the short effects (click, pick and drop,
// unlocks, upgrades) on its own source, and holds the looping cash-collecting source that the
// cash stacks and pads start and stop. The one created last is the single instance.
#include <string>
#include <vector>

#include "platform/engine/object.h"
#include "state/sound_link.h"

namespace sf {

class AudioSource;

class AudioManager : public Component, public SoundEffects {
  SF_COMPONENT(AudioManager)
 public:
  static void describe(TypeBuilder<Self>& t);

  static AudioManager* instance;

  Handle<AudioSource> cashCollectingAudio;
  std::vector<Handle<AudioSource>> audiotoMute;
  // Clips, by name.
  std::string buttonClick;
  std::string PickSound;
  std::string unlockRoomSound;
  std::string unlockStacksSound;
  std::string upgradeSound;

  ~AudioManager() override;
  void onCreated() override;
  void onFirstActivated() override;
  void onDestroyed() override;

  void ButtonClick() override;
  void PickAndDropSound() override;
  void UpgradeSound() override;
  void UnLockedRoomSound() override;
  void UnLockedstackSound() override;
  void StopSound();
  void MuteAudio();
  void UnMuteAudio();

  AudioSource* collectingAudio() const override { return cashCollectingAudio; }
  // The manager's own source (null until it has one).
  AudioSource* gameSource() const { return gameAudio; }

 private:
  void playOnce(const std::string& clip);
  void leave();

  Handle<AudioSource> gameAudio;
};

}  // namespace sf
