#pragma once
// Vectors and rotations for the whole game. Rotations are quaternions; Euler angles are in
// degrees, applied in the order Z, X, Y (roll, pitch, yaw), with y up and z forward.
#define GLM_FORCE_RADIANS
#define GLM_ENABLE_EXPERIMENTAL
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtx/quaternion.hpp>

#include <cmath>
#include <cstring>
#include <type_traits>

namespace sf {

using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Vec4 = glm::vec4;
using Quat = glm::quat;
using Mat4 = glm::mat4;

// Bit for bit, so that a sign of zero or a NaN set anew counts as a change: the test of "nothing
// moved" that lets a cache keep what it worked out. The type may hold no padding.
template <class T>
bool sameBits(const T& a, const T& b) {
  static_assert(std::is_trivially_copyable_v<T>);
  return std::memcmp(&a, &b, sizeof(T)) == 0;
}

inline constexpr Vec3 kUp{0.f, 1.f, 0.f};
inline constexpr Vec3 kForward{0.f, 0.f, 1.f};
inline constexpr Vec3 kRight{1.f, 0.f, 0.f};

inline Quat identityRotation() { return Quat(1.f, 0.f, 0.f, 0.f); }

// The simulation's transcendental functions. The C libraries' float versions differ in their
// last bit between the desktop build and the browser's, and a run that differs by one bit soon
// differs by a customer; their double versions agree, so these compute in double and round once,
// and a recording made on either build replays exactly on the other. Drawing and sound may use
// the library's own.
namespace portable {
inline float sin(float x) { return float(std::sin(double(x))); }
inline float cos(float x) { return float(std::cos(double(x))); }
inline float tan(float x) { return float(std::tan(double(x))); }
inline float asin(float x) { return float(std::asin(double(x))); }
inline float acos(float x) { return float(std::acos(double(x))); }
inline float atan(float x) { return float(std::atan(double(x))); }
inline float atan2(float y, float x) { return float(std::atan2(double(y), double(x))); }
inline float exp(float x) { return float(std::exp(double(x))); }
inline float pow(float x, float y) { return float(std::pow(double(x), double(y))); }
// Exact in double, so no library function is needed at all.
inline float hypot(float x, float y) { return float(std::sqrt(double(x) * x + double(y) * y)); }
}  // namespace portable

// Rotation by `radians` about the unit vector `axis`.
Quat angleAxis(float radians, const Vec3& axis);

// Rotation from Euler angles in degrees (x pitch, y yaw, z roll).
Quat fromEuler(const Vec3& degrees);
// Euler angles in degrees, each in [0, 360).
Vec3 toEuler(const Quat& q);
// Rotation whose forward (+z) points along `forward` and whose up is as close to `up` as possible.
// A zero forward gives the identity.
Quat lookRotation(const Vec3& forward, const Vec3& up = kUp);
// Normalized linear interpolation of rotations (shortest way round).
Quat nlerp(const Quat& a, const Quat& b, float t);
Quat slerp(const Quat& a, const Quat& b, float t);
Vec3 lerp(const Vec3& a, const Vec3& b, float t);
float lerp(float a, float b, float t);
// Moves `from` toward `to` by at most `maxStep`.
Vec3 moveTowards(const Vec3& from, const Vec3& to, float maxStep);
float distance(const Vec3& a, const Vec3& b);

}  // namespace sf
