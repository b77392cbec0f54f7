#pragma once
// How a ParticleEffect on the same object looks: small shapes thrown from the object's place
// (a burst of them when the effect plays, a stream while it loops), each in one of the designer's
// colours, falling, turning and shrinking away over its life. Drawn from the effect's own clock
// and a draw of its own per play, so a burst looks the same at any frame rate and in every run.
#include <cstdint>
#include <vector>

#include "platform/engine/object.h"
#include "platform/render/mesh.h"

namespace sf {

class ParticleEffect;
struct DrawList;

class ParticleRenderer : public Component {
  SF_COMPONENT(ParticleRenderer)
 public:
  static void describe(TypeBuilder<Self>& t);
  ParticleRenderer() { noFrameHooks(); }  // drawn from outside

  MeshShape shape = MeshShape::box;
  Vec3 size{0.12f};           // metres, one particle at its birth
  float endSize = 0.f;        // share of its size left when it dies, 0..1
  std::vector<Vec4> colors;   // 0..1; each particle wears the next; none: white
  bool unlit = true;          // its colour as it is, with no light or shadow
  std::int32_t count = 16;    // particles of a burst, or of each second while the effect loops
  float lifetime = 0.8f;      // seconds a particle lives; > 0
  float speed = 3.f;          // metres per second it is thrown at (each a little slower or faster)
  float spread = 60.f;        // degrees off the object's up it may be thrown, 0..180
  float gravity = 6.f;        // metres per second per second, pulling it down
  float spin = 540.f;         // degrees per second it turns at most
  Vec3 offset{0.f};           // metres from the object's place, in its space, where they start
};

// The particles the effect shows now, into `out`. The quality level in use thins them out below
// Medium (level 2): half as many at Low and Lowest.
void addParticles(const ParticleRenderer& look, const ParticleEffect& effect, int qualityLevel, DrawList& out);

}  // namespace sf
