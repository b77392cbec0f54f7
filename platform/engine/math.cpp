/*
 * Converts between Euler angles, quaternions and matrices, and blends or steps rotations, points
 * and numbers; it keeps no state. fromEuler multiplies three angleAxis turns and toEuler reads the
 * angles back out of the matrix of that same product, so the order of turns in one must match the
 * other. The results that could drift from unit length are normalized before they are returned.
 */
#include "platform/engine/math.h"

#include <cmath>

namespace sf {

namespace {
float wrap360(float d) {
  d = std::fmod(d, 360.f);
  if (d < 0) d += 360.f;
  // A tiny negative angle rounds up to the full turn: -0.000001 + 360 is exactly 360 in float, and
  // this brings it to 0.
  if (d >= 360.f) d -= 360.f;
  return d;
}
}  // namespace

Quat fromEuler(const Vec3& deg) {
  const Vec3 r = glm::radians(deg);
  // Roll about z first, then pitch about x, then yaw about y.
  return angleAxis(r.y, kUp) * angleAxis(r.x, kRight) * angleAxis(r.z, kForward);
}

Quat angleAxis(float radians, const Vec3& axis) {
  const float s = portable::sin(radians * 0.5f);
  return Quat(portable::cos(radians * 0.5f), axis * s);
}

Vec3 toEuler(const Quat& qIn) {
  const Quat q = glm::normalize(qIn);
  const glm::mat3 m = glm::mat3_cast(q);
  // m = Ry * Rx * Rz; m[col][row].
  const float sinX = -m[2][1];
  float x, y, z;
  if (std::abs(sinX) < 0.9999f) {
    x = portable::asin(sinX);
    y = portable::atan2(m[2][0], m[2][2]);
    z = portable::atan2(m[0][1], m[1][1]);
  } else {
    // Gimbal lock: put the whole turn into yaw.
    x = sinX > 0 ? glm::half_pi<float>() : -glm::half_pi<float>();
    // With z taken as 0 the first column is (cos y, 0, -sin y), which still gives yaw when the
    // other entries have vanished.
    y = portable::atan2(-m[0][2], m[0][0]);
    z = 0;
  }
  return {wrap360(glm::degrees(x)), wrap360(glm::degrees(y)), wrap360(glm::degrees(z))};
}

Quat lookRotation(const Vec3& forwardIn, const Vec3& upIn) {
  if (glm::length(forwardIn) < 1e-6f) return identityRotation();
  const Vec3 f = glm::normalize(forwardIn);
  Vec3 up = upIn;
  // An up parallel to f has no cross product to normalize, so another axis stands in; looking
  // straight up takes kForward.
  if (glm::length(glm::cross(up, f)) < 1e-6f) up = std::abs(f.y) < 0.9f ? kUp : kForward;
  const Vec3 r = glm::normalize(glm::cross(up, f));
  const Vec3 u = glm::cross(f, r);
  glm::mat3 m;
  m[0] = r;
  m[1] = u;
  m[2] = f;
  return glm::normalize(glm::quat_cast(m));
}

Quat nlerp(const Quat& a, const Quat& b, float t) {
  // q and -q are the same rotation; a negative dot means b lies on the far side.
  Quat bb = glm::dot(a, b) < 0 ? -b : b;
  return glm::normalize(Quat(a.w + (bb.w - a.w) * t, a.x + (bb.x - a.x) * t, a.y + (bb.y - a.y) * t,
                             a.z + (bb.z - a.z) * t));
}

Quat slerp(const Quat& a, const Quat& b, float t) {
  // The shortest way round; nearly equal rotations blend linearly, where sin(angle) is ~0.
  Quat c = b;
  float cosAngle = glm::dot(a, b);
  if (cosAngle < 0) {
    c = -b;
    cosAngle = -cosAngle;
  }
  if (cosAngle > 1.f - glm::epsilon<float>())
    return glm::normalize(Quat(glm::mix(a.w, c.w, t), glm::mix(a.x, c.x, t), glm::mix(a.y, c.y, t), glm::mix(a.z, c.z, t)));
  const float angle = portable::acos(cosAngle);
  return glm::normalize((portable::sin((1.f - t) * angle) * a + portable::sin(t * angle) * c) / portable::sin(angle));
}
Vec3 lerp(const Vec3& a, const Vec3& b, float t) { return a + (b - a) * t; }
float lerp(float a, float b, float t) { return a + (b - a) * t; }

Vec3 moveTowards(const Vec3& from, const Vec3& to, float maxStep) {
  const Vec3 d = to - from;
  const float len = glm::length(d);
  // Returning the target itself lets a mover arrive exactly: with 2 left and a step of 3 it lands
  // on it.
  if (len <= maxStep || len < 1e-9f) return to;
  return from + d / len * maxStep;
}

float distance(const Vec3& a, const Vec3& b) { return glm::length(b - a); }

}  // namespace sf
