/*
 * Runs an effect's clock: activation or a call starts it, and frames advance it until it ends.
 */
#include "platform/services/particles.h"

#include "platform/data/registry.h"
#include "platform/engine/engine.h"

namespace sf {

SF_REGISTER_TYPE(ParticleEffect);

void ParticleEffect::describe(TypeBuilder<ParticleEffect>& t) {
  t.fields(SF_MEMBERS(playOnActivation, loop, duration))
      .ops(SF_MEMBERS(play, stop));
}

void ParticleEffect::play() {
  // Counted before the check, so plays_ can exceed starts_.
  ++plays_;
  if (playing_) return;
  playing_ = true;
  elapsed_ = 0;
  ++starts_;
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
  // Ending here leaves stops_ unchanged; while looping, elapsed_ grows past duration without
  // wrapping.
  if (!loop && elapsed_ >= duration) playing_ = false;
}

}  // namespace sf
