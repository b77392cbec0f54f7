/*
 * Works out, from an effect's clock, the small shapes it shows at this moment and appends them to
 * the draw list. No particle is stored between frames: addParticles finds the indices alive now,
 * and hashed turns each index and the play's seed into the same direction, speed and spin whenever
 * it is asked. Place, turn and size then follow from the particle's age in closed form, so a
 * skipped or repeated frame changes nothing.
 */
#include "platform/render/particles.h"

#include <algorithm>
#include <cmath>

#include "platform/data/registry.h"
#include "platform/render/scene_view.h"
#include "platform/services/particles.h"

namespace sf {

SF_REGISTER_TYPE(ParticleRenderer);

namespace {
constexpr int kMostAlive = 400;  // particles of one effect at once: a slip must not draw a million
}  // namespace

void ParticleRenderer::describe(TypeBuilder<ParticleRenderer>& t) {
  t.fields(SF_MEMBERS(shape, size, endSize, colors, unlit, count, lifetime, speed, spread, gravity, spin, offset))
      .field(SF_MEMBER(size)).unit("metres").min(0)
      .field(SF_MEMBER(endSize)).unit("share").range(0, 1)
      .field(SF_MEMBER(colors)).range(0, 1)
      .field(SF_MEMBER(count)).unit("particles").range(0, kMostAlive)
      .field(SF_MEMBER(lifetime)).unit("seconds").above(0)
      .field(SF_MEMBER(speed)).unit("metres a second").min(0)
      .field(SF_MEMBER(spread)).unit("degrees").range(0, 180)
      .field(SF_MEMBER(gravity)).unit("metres a second a second")
      .field(SF_MEMBER(spin)).unit("degrees a second").min(0)
      .field(SF_MEMBER(offset)).unit("metres");
}

namespace {

constexpr float kDegrees = 0.0174532925f;

// A number in [0, 1) from a particle's key and a salt: the same for the same particle always.
float hashed(uint64_t key, uint32_t salt) {
  uint64_t x = key * 0x9E3779B97F4A7C15ULL + salt * 0xBF58476D1CE4E5B9ULL;
  x ^= x >> 31;
  x *= 0x94D049BB133111EBULL;
  x ^= x >> 29;
  // The shift leaves 24 bits, which a float holds exactly, so the quotient cannot round up to 1.
  return float(x >> 40) / float(1ULL << 24);
}

// A capsule is drawn as a sphere stretched by the size; a box leaves the switch for the last
// return.
Primitive primitiveOf(MeshShape s) {
  switch (s) {
    case MeshShape::cylinder: return Primitive::cylinder;
    case MeshShape::sphere:
    case MeshShape::capsule: return Primitive::sphere;
    case MeshShape::quad: return Primitive::quad;
    case MeshShape::cone: return Primitive::cone;
    case MeshShape::wedge: return Primitive::wedge;
    case MeshShape::box: break;
  }
  return Primitive::box;
}

}  // namespace

void addParticles(const ParticleRenderer& look, const ParticleEffect& effect, int qualityLevel, DrawList& out) {
  if (!effect.isPlaying() || look.count <= 0 || !(look.lifetime > 0.f)) return;
  const SceneObject& o = look.object();
  const float t = effect.elapsed();
  const float life = look.lifetime;
  const int count = qualityLevel < 2 ? std::max(1, look.count / 2) : look.count;
  // A burst throws them all at once; a loop throws `count` a second, each living its lifetime.
  int first = 0, last = count - 1;
  float every = 0.f;
  // Particle i is born at i * every, so the living ones are those born within the last `life`
  // seconds. With 16 a second, a life of 0.8 and t = 2, first is floor(19.2) + 1 = 20 and last is
  // 32: 13 particles, the oldest aged 0.75. Over the limit, the newest are kept.
  if (effect.loop) {
    every = 1.f / float(count);
    first = std::max(0, int(std::floor((t - life) / every)) + 1);
    last = int(std::floor(t / every));
    first = std::max(first, last - kMostAlive + 1);
  } else if (t >= life) {
    return;
  }
  // Only a burst can still exceed the limit here; it keeps its lowest indices.
  last = std::min(last, first + kMostAlive - 1);
  // Taken from the object as it stands now, so particles already in flight move and turn with it.
  const Vec3 origin = o.transformPoint(look.offset);
  const Quat facing = o.rotation();
  // The same throw for the same object and start, in every run and on every build.
  uint64_t play = 0xcbf29ce484222325ULL;
  for (unsigned char ch : o.key().empty() ? o.name : o.key()) play = (play ^ ch) * 0x100000001b3ULL;
  // The start count sits above bit 20 and the index is mixed in below it, so two plays of one
  // object share no key while indices stay under 1,048,576.
  play ^= uint64_t(effect.startCount()) << 20;
  const Primitive shape = primitiveOf(look.shape);
  const Vec4 surface(0.f, 0.f, look.unlit ? 1.f : 0.f, 0.f);
  const float spread = std::clamp(look.spread, 0.f, 180.f) * kDegrees;
  for (int i = first; i <= last; ++i) {
    const float age = t - float(i) * every;
    if (age < 0.f || age >= life) continue;
    const uint64_t key = play ^ uint64_t(i);
    // Thrown within the cone round the object's up, evenly over its area.
    const float around = hashed(key, 1) * 6.2831853f;
    // Drawing the cosine evenly, not the angle, keeps particles from crowding the middle: at a
    // spread of 60 degrees, a draw of 0.5 gives acos(0.75), about 41 degrees.
    const float off = std::acos(1.f - hashed(key, 2) * (1.f - std::cos(spread)));
    const Vec3 dir = facing * Vec3(std::sin(off) * std::cos(around), std::cos(off), std::sin(off) * std::sin(around));
    const float v = look.speed * (0.6f + 0.8f * hashed(key, 3));
    const Vec3 at = origin + dir * (v * age) + Vec3(0.f, -0.5f * look.gravity * age * age, 0.f);
    const Vec3 axis = glm::normalize(Vec3(hashed(key, 4) - 0.5f, hashed(key, 5) - 0.5f, hashed(key, 6) - 0.5f) +
                                     Vec3(0.f, 0.f, 1e-3f));
    const float turn = (look.spin * kDegrees) * (hashed(key, 7) * 2.f - 1.f) * age + hashed(key, 8) * 6.2831853f;
    const float grow = 1.f + (std::clamp(look.endSize, 0.f, 1.f) - 1.f) * (age / life);
    const Vec3 size = glm::abs(look.size) * grow;
    if (std::min({size.x, size.y, size.z}) < 1e-4f) continue;
    Mat4 m = glm::translate(Mat4(1.f), at) * glm::mat4_cast(glm::angleAxis(turn, axis));
    m = glm::scale(m, shape == Primitive::quad ? Vec3(size.x, 1.f, size.z) : size);
    if (!std::isfinite(m[3][0] + m[3][1] + m[3][2] + m[0][0] + m[1][1] + m[2][2])) continue;
    const Vec4 colour = look.colors.empty() ? Vec4(1.f) : look.colors[size_t(i) % look.colors.size()];
    const DrawInstance d{m, Vec4(Vec3(colour), 1.f), surface};
    // Receivers are left out of the shadow pass, so particles cast none.
    out.receivers[size_t(shape)].push_back(d);
  }
}

}  // namespace sf
