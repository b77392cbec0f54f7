#pragma once
// The sound manager as the game below frontend/ sees it: the game manager's home button, the
// cash stacks, the player character, the pads and the upgrade stations play their effects
// through the single one. The sound manager itself lives in frontend/.
namespace sf {

class AudioSource;

class SoundEffects {
 public:
  // What designers put behind a reference to one, for load errors.
  static constexpr const char* kTypeName = "AudioManager";

  virtual void ButtonClick() = 0;
  virtual void PickAndDropSound() = 0;
  virtual void UpgradeSound() = 0;
  virtual void UnLockedRoomSound() = 0;
  virtual void UnLockedstackSound() = 0;
  // Effects the game plays beyond those: a counter or vending machine opened, a customer's happy
  // or sad face, a reward claimed, a skin bought, the tutorial's end.
  virtual void UnLockedCounterSound() = 0;
  virtual void CustomerHappySound() = 0;
  virtual void CustomerSadSound() = 0;
  virtual void RewardSound() = 0;
  virtual void SkinBoughtSound() = 0;
  virtual void TutorialDoneSound() = 0;
  // The looping cash-collecting sound, played and stopped by its callers; may be null.
  virtual AudioSource* collectingAudio() const = 0;

 protected:
  ~SoundEffects() = default;
};

namespace sound {
// The sound manager created last publishes itself; it withdraws when it goes.
void publish(SoundEffects* s);
void withdraw(const SoundEffects* s);
// The sound manager of the running scene, or null.
SoundEffects* instance();
// The manager for a caller that is about to play: without one, the first call since a manager
// was last there logs one line and every call is skipped.
SoundEffects* effects();
// One effect through effects(): ButtonClick, PickAndDropSound, UpgradeSound, UnLockedRoomSound,
// UnLockedstackSound, and the game's own beyond them.
void click();
void pickAndDrop();
void upgrade();
void roomUnlocked();
void stackUnlocked();
void counterUnlocked();
void customerHappy();
void customerSad();
void reward();
void skinBought();
void tutorialDone();
// The cash-collecting sound's rule: started only when it is not playing already, stopped when
// collection ends.
void startCollecting();
void stopCollecting();
}  // namespace sound

}  // namespace sf
