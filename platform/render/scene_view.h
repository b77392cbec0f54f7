#pragma once
// What the 3D view shows, worked out from the scene without any drawing: the camera, and one
// shaded unit shape per part of every visible mesh renderer. Kept apart from OpenGL so it can
// be checked without a display.
#include <array>
#include <vector>

#include "platform/engine/math.h"
#include "platform/render/shapes.h"

namespace sf {

class Engine;
class SceneObject;

// The clear colour behind everything.
inline constexpr Vec4 kSkyColour{0.55f, 0.70f, 0.85f, 1.f};

struct DrawInstance {
  Mat4 model{1.f};  // unit shape -> world
  Vec4 colour{1.f};
};

// What to draw, by unit shape.
struct DrawList {
  std::array<std::vector<DrawInstance>, kPrimitives> shapes;

  std::vector<DrawInstance>& of(Primitive p) { return shapes[size_t(p)]; }
  const std::vector<DrawInstance>& of(Primitive p) const { return shapes[size_t(p)]; }
  size_t size() const;
  void clear();
};

struct CameraView {
  Vec3 position{0.f};
  Quat rotation{1.f, 0.f, 0.f, 0.f};
  float fovDegrees = 50.f;
  bool fromScene = false;  // false: the fixed overview

  // World -> clip space for a viewport of this aspect (width / height).
  Mat4 viewProjection(float aspect) const;
};

class SceneView {
 public:
  // The camera of the live FollowCamera, or an overview of the floor when there is none.
  CameraView camera(const Engine& engine) const;
  // The shapes of every enabled mesh renderer of the active objects, into `out` (cleared first).
  void collect(const Engine& engine, DrawList& out) const;

 private:
  void visit(const SceneObject& o, DrawList& out) const;
};

}  // namespace sf
