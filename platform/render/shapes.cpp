/*
 * Builds the unit shapes as triangle lists that share no vertices, so that a corner can carry a
 * different normal on each face it belongs to. Each builder writes through triangle() in
 * anticlockwise order seen from outside. unitShape() runs the builders once and then hands out the
 * stored lists.
 */
#include "platform/render/shapes.h"

#include <cmath>

namespace sf {
namespace {

// Few segments: software drawing pays for every triangle, and the shapes are small on screen.
constexpr int kAround = 12;  // segments around a cylinder, cone or sphere
constexpr int kRings = 6;    // from pole to pole of a sphere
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
    // For n = (1, 0, 0), u is (0, 1, 0) and w comes out as (0, 0, 1), so u x w is n again. That
    // makes the corner order below anticlockwise on all six faces.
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

// Directions lie 30 degrees apart, with j = 3 pointing along +z. The remainder makes j = 12 the
// very same point as j = 0, so the last segment closes without a seam.
Vec3 around(int j) {
  const float a = 2.f * kPi * float(j % kAround) / float(kAround);
  return {std::cos(a), 0.f, std::sin(a)};
}

// The side uses the outward directions as normals, so it shades as round, while the caps repeat
// the rim points with a flat normal to keep the edge sharp.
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

// Returns a point at radius 1, with ring 0 at the top and kRings at the bottom. sphere() uses it
// unchanged as the normal and halved as the position.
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

// Lies in the plane y = 0 and faces up; there is no underside.
std::vector<ShapeVertex> quad() {
  std::vector<ShapeVertex> v;
  const Vec3 n(0, 1, 0);
  const ShapeVertex k[4] = {{{-0.5f, 0, -0.5f}, n}, {{-0.5f, 0, 0.5f}, n}, {{0.5f, 0, 0.5f}, n}, {{0.5f, 0, -0.5f}, n}};
  triangle(v, k[0], k[1], k[2]);
  triangle(v, k[0], k[2], k[3]);
  return v;
}

std::vector<ShapeVertex> cone() {
  std::vector<ShapeVertex> v;
  const Vec3 up(0, 1, 0), down(0, -1, 0), tip = up * 0.5f;
  for (int j = 0; j < kAround; ++j) {
    const Vec3 d0 = around(j), d1 = around(j + 1);
    const Vec3 b0 = d0 * 0.5f - up * 0.5f, b1 = d1 * 0.5f - up * 0.5f;
    // The side leans in by half its height: its normal tilts up by that much.
    const Vec3 n0 = glm::normalize(d0 + up * 0.5f), n1 = glm::normalize(d1 + up * 0.5f);
    // The tip has no single normal, so each segment uses the one from its own middle. The tilt
    // holds because the side runs (-0.5, 1) inwards and up, and its dot product with (1, 0.5) is
    // 0.
    const Vec3 nt = glm::normalize(glm::normalize(d0 + d1) + up * 0.5f);
    triangle(v, {b0, n0}, {tip, nt}, {b1, n1});
    triangle(v, {down * 0.5f, down}, {b0, down}, {b1, down});
  }
  return v;
}

// A ramp that climbs from the bottom edge at z = -0.5 to the top edge at z = 0.5: three four-sided
// faces and two triangular ends, eight triangles in all.
std::vector<ShapeVertex> wedge() {
  std::vector<ShapeVertex> v;
  // Corners: bottom front (z -0.5) and back (z +0.5), top back; across x from -0.5 to 0.5.
  auto at = [](float x, float y, float z) { return Vec3(x, y, z); };
  const float l = -0.5f, r = 0.5f;
  const Vec3 slope = glm::normalize(Vec3(0, 1, -1)), back(0, 0, 1), down(0, -1, 0), left(-1, 0, 0), right(1, 0, 0);
  auto quadFace = [&](Vec3 a, Vec3 b, Vec3 c, Vec3 d, Vec3 n) {
    triangle(v, {a, n}, {b, n}, {c, n});
    triangle(v, {a, n}, {c, n}, {d, n});
  };
  quadFace(at(l, -0.5f, -0.5f), at(l, 0.5f, 0.5f), at(r, 0.5f, 0.5f), at(r, -0.5f, -0.5f), slope);
  quadFace(at(l, -0.5f, 0.5f), at(r, -0.5f, 0.5f), at(r, 0.5f, 0.5f), at(l, 0.5f, 0.5f), back);
  quadFace(at(l, -0.5f, -0.5f), at(r, -0.5f, -0.5f), at(r, -0.5f, 0.5f), at(l, -0.5f, 0.5f), down);
  triangle(v, {at(l, -0.5f, -0.5f), left}, {at(l, -0.5f, 0.5f), left}, {at(l, 0.5f, 0.5f), left});
  triangle(v, {at(r, -0.5f, -0.5f), right}, {at(r, 0.5f, 0.5f), right}, {at(r, -0.5f, 0.5f), right});
  return v;
}

}  // namespace

// The list must follow the order of the Primitive enum, since the value is the index. It is built
// at the first call and lives until the program ends, so the reference can be kept.
const std::vector<ShapeVertex>& unitShape(Primitive p) {
  static const std::array<std::vector<ShapeVertex>, kPrimitives> shapes = {box(), cylinder(), sphere(), quad(), cone(), wedge()};
  return shapes[size_t(p)];
}

}  // namespace sf
