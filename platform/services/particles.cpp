#include "platform/services/particles.h"

#include "platform/engine/engine.h"

namespace sf {

void ParticleEffect::play() {
  playing_ = true;
  elapsed_ = 0;
  ++plays_;
}

void ParticleEffect::stop() {
  if (!playing_) return;
  playing_ = false;
  ++stops_;
}

void ParticleEffect::onActivated() {
  if (playOnActivation) play();
}

void ParticleEffect::onFrame() {
  if (!playing_) return;
  elapsed_ += engine().deltaTime();
  if (!loop && elapsed_ >= duration) playing_ = false;
}

}  // namespace sf
