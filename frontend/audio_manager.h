#pragma once
// The sound manager of a scene: the one place that plays the short effects (click, pick and drop,
// unlocks, upgrades, customers' faces, rewards, skins, the tutorial's end) on its own source,
// holds the looping cash-collecting source that the cash stacks and pads start and stop, and
// plays the scene's music loop at the volume kept under "Music". The one created last is the
// single instance.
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
  std::string unlockCounterSound;
  std::string happySound;
  std::string sadSound;
  std::string rewardSound;
  std::string skinBoughtSound;
  std::string tutorialDoneSound;
  // The music loop, played from the first activation on; its own volume is the loudest the
  // "Music" preference (0..1, 1 when absent) turns it up to.
  Handle<AudioSource> musicAudio;

  // The preference key of the music's volume, beside the master volume's "Sound".
  static constexpr const char* kMusicKey = "Music";

  ~AudioManager() override;
  void onCreated() override;
  void onFirstActivated() override;
  void onDestroyed() override;

  void ButtonClick() override;
  void PickAndDropSound() override;
  void UpgradeSound() override;
  void UnLockedRoomSound() override;
  void UnLockedstackSound() override;
  void UnLockedCounterSound() override;
  void CustomerHappySound() override;
  void CustomerSadSound() override;
  void RewardSound() override;
  void SkinBoughtSound() override;
  void TutorialDoneSound() override;
  // The music at `volume` (0..1) of its loudest; the settings' music slider calls it.
  void SetMusicVolume(float volume);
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
  float musicLoudest_ = -1;  // the music source's own volume, taken at the first activation
};

}  // namespace sf
