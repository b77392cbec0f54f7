#pragma once
#include "platform/engine/object.h"

namespace sf {

// A particle effect on an object. Drawing reads isPlaying() and elapsed(); the effect runs on
// game time and, unless looping, ends after `duration`.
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
  int stopCount() const { return stops_; }

  void onActivated() override;
  void onFrame() override;
  void onDeactivated() override { playing_ = false; }

 private:
  bool playing_ = false;
  float elapsed_ = 0;
  int plays_ = 0;
  int stops_ = 0;
};

}  // namespace sf
