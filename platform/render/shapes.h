#pragma once
// The unit shapes the 3D view is drawn with, as triangle lists: each fits the cube from -0.5 to
// 0.5 on every axis, and each triangle is wound anticlockwise seen from outside, in the game's
// space. Plain data, so the shapes can be checked without a display.
#include <array>
#include <vector>

#include "platform/engine/math.h"

namespace sf {

// What the view draws; a capsule is drawn as a cylinder and two spheres.
enum class Primitive { box, cylinder, sphere, quad, cone, wedge };
inline constexpr size_t kPrimitives = 6;

struct ShapeVertex {
  Vec3 pos;
  Vec3 normal;
};

// Three vertices per triangle.
const std::vector<ShapeVertex>& unitShape(Primitive p);

}  // namespace sf
