#pragma once
#include "platform/engine/object.h"

namespace sf {

// A particle effect on an object. Drawing reads isPlaying() and elapsed(); the effect runs on
// game time and, unless looping, ends after `duration`. Playing one that plays already goes on
// where it is (a pile collected piece by piece keeps one stream); stop it first to start again.
class ParticleEffect : public Component {
  SF_COMPONENT(ParticleEffect)
 public:
  static void describe(TypeBuilder<Self>& t);

  bool playOnActivation = true;
  bool loop = false;
  float duration = 1.f;  // seconds

  void play();
  void stop();
  bool isPlaying() const { return playing_; }
  float elapsed() const { return elapsed_; }
  int playCount() const { return plays_; }
  // Times it started from its beginning (a play while it played does not count).
  int startCount() const { return starts_; }
  int stopCount() const { return stops_; }

  void onActivated() override;
  void onFrame() override;
  void onDeactivated() override { playing_ = false; }

 private:
  bool playing_ = false;
  float elapsed_ = 0;
  int plays_ = 0;
  int starts_ = 0;
  int stops_ = 0;
};

}  // namespace sf
