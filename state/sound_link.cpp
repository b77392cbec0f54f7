/*
 * Keeps the current sound manager in one checked handle, so callers need neither hold it nor test
 * for it. Effects fetch it through effects(), which tolerates its absence, and the collecting loop
 * is started and stopped on the manager's own audio source.
 */
#include "state/sound_link.h"

#include "platform/engine/log.h"
#include "platform/engine/object.h"
#include "platform/services/audio.h"

namespace sf::sound {
namespace {
// Checked: a manager destroyed with its scene reads as gone before its destructor runs.
Handle<SoundEffects>& current() {
  static Handle<SoundEffects> h;
  return h;
}
bool warned = false;
}  // namespace

void publish(SoundEffects* s) {
  current() = s;
  // A manager being there again re-arms the log line, so a later scene without one is reported
  // once more.
  warned = false;
}

void withdraw(const SoundEffects* s) {
  // A manager already replaced by a newer one must not clear the handle, or the new one would fall
  // silent.
  if (current().get() == s) current().reset();
}

SoundEffects* instance() { return current().get(); }

SoundEffects* effects() {
  SoundEffects* s = instance();
  if (!s && !warned) {
    warned = true;
    Log::info("No AudioManager in this scene: its sounds are skipped");
  }
  return s;
}

void click() {
  if (SoundEffects* s = effects()) s->ButtonClick();
}
void pickAndDrop() {
  if (SoundEffects* s = effects()) s->PickAndDropSound();
}
void upgrade() {
  if (SoundEffects* s = effects()) s->UpgradeSound();
}
void roomUnlocked() {
  if (SoundEffects* s = effects()) s->UnLockedRoomSound();
}
void stackUnlocked() {
  if (SoundEffects* s = effects()) s->UnLockedstackSound();
}
void counterUnlocked() {
  if (SoundEffects* s = effects()) s->UnLockedCounterSound();
}
void customerHappy() {
  if (SoundEffects* s = effects()) s->CustomerHappySound();
}
void customerSad() {
  if (SoundEffects* s = effects()) s->CustomerSadSound();
}
void reward() {
  if (SoundEffects* s = effects()) s->RewardSound();
}
void skinBought() {
  if (SoundEffects* s = effects()) s->SkinBoughtSound();
}
void tutorialDone() {
  if (SoundEffects* s = effects()) s->TutorialDoneSound();
}

void startCollecting() {
  // Callers may repeat this while cash keeps coming: play() is called only if the loop is not
  // running.
  if (SoundEffects* s = effects())
    if (AudioSource* a = s->collectingAudio(); a && !a->isPlaying()) a->play();
}

void stopCollecting() {
  // Uses instance(), not effects(): with no manager there is nothing to stop, and that should not
  // use up the one log line.
  if (SoundEffects* s = instance())
    if (AudioSource* a = s->collectingAudio()) a->stop();
}

}  // namespace sf::sound
