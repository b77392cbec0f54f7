#include "platform/render/shapes.h"

#include <cmath>

namespace sf {
namespace {

constexpr int kAround = 24;  // segments around a cylinder or sphere
constexpr int kRings = 12;   // from pole to pole of a sphere
constexpr float kPi = 3.14159265358979f;

void triangle(std::vector<ShapeVertex>& v, ShapeVertex a, ShapeVertex b, ShapeVertex c) {
  v.push_back(a);
  v.push_back(b);
  v.push_back(c);
}

std::vector<ShapeVertex> box() {
  std::vector<ShapeVertex> v;
  const Vec3 normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  for (const Vec3& n : normals) {
    // Two axes across the face with u x w = n.
    const Vec3 u = std::abs(n.y) > 0.5f ? Vec3(0, 0, 1) : Vec3(0, 1, 0);
    const Vec3 w = glm::cross(n, u);
    const Vec3 c = n * 0.5f;
    const ShapeVertex k[4] = {{c - u * 0.5f - w * 0.5f, n},
                              {c + u * 0.5f - w * 0.5f, n},
                              {c + u * 0.5f + w * 0.5f, n},
                              {c - u * 0.5f + w * 0.5f, n}};
    triangle(v, k[0], k[1], k[2]);
    triangle(v, k[0], k[2], k[3]);
  }
  return v;
}

Vec3 around(int j) {
  const float a = 2.f * kPi * float(j % kAround) / float(kAround);
  return {std::cos(a), 0.f, std::sin(a)};
}

std::vector<ShapeVertex> cylinder() {
  std::vector<ShapeVertex> v;
  const Vec3 up(0, 1, 0), down(0, -1, 0);
  for (int j = 0; j < kAround; ++j) {
    const Vec3 d0 = around(j), d1 = around(j + 1);
    const Vec3 b0 = d0 * 0.5f - up * 0.5f, b1 = d1 * 0.5f - up * 0.5f;
    const Vec3 t0 = d0 * 0.5f + up * 0.5f, t1 = d1 * 0.5f + up * 0.5f;
    triangle(v, {b0, d0}, {t0, d0}, {b1, d1});
    triangle(v, {t0, d0}, {t1, d1}, {b1, d1});
    triangle(v, {up * 0.5f, up}, {t1, up}, {t0, up});
    triangle(v, {down * 0.5f, down}, {b0, down}, {b1, down});
  }
  return v;
}

Vec3 onSphere(int ring, int j) {
  const float polar = kPi * float(ring) / float(kRings);
  const Vec3 d = around(j);
  return {std::sin(polar) * d.x, std::cos(polar), std::sin(polar) * d.z};
}

std::vector<ShapeVertex> sphere() {
  std::vector<ShapeVertex> v;
  for (int i = 0; i < kRings; ++i)
    for (int j = 0; j < kAround; ++j) {
      const Vec3 a = onSphere(i, j), b = onSphere(i, j + 1), c = onSphere(i + 1, j), d = onSphere(i + 1, j + 1);
      // The rings at the poles have no width: one triangle each there.
      if (i > 0) triangle(v, {a * 0.5f, a}, {b * 0.5f, b}, {c * 0.5f, c});
      if (i + 1 < kRings) triangle(v, {b * 0.5f, b}, {d * 0.5f, d}, {c * 0.5f, c});
    }
  return v;
}

std::vector<ShapeVertex> quad() {
  std::vector<ShapeVertex> v;
  const Vec3 n(0, 1, 0);
  const ShapeVertex k[4] = {{{-0.5f, 0, -0.5f}, n}, {{-0.5f, 0, 0.5f}, n}, {{0.5f, 0, 0.5f}, n}, {{0.5f, 0, -0.5f}, n}};
  triangle(v, k[0], k[1], k[2]);
  triangle(v, k[0], k[2], k[3]);
  return v;
}

}  // namespace

const std::vector<ShapeVertex>& unitShape(Primitive p) {
  static const std::array<std::vector<ShapeVertex>, kPrimitives> shapes = {box(), cylinder(), sphere(), quad()};
  return shapes[size_t(p)];
}

}  // namespace sf
