#pragma once
// What the 3D view shows, worked out from the scene without any drawing: the camera, the
// light, one shaded unit shape per part of every visible mesh renderer, its characters moving
// as their animation parameters say, and the particles of the effects that play. Kept apart from OpenGL so it can be checked
// without a display.
#include <array>
#include <unordered_map>
#include <vector>

#include "platform/engine/math.h"
#include "platform/render/shapes.h"

namespace sf {

class Engine;
class SceneObject;
class MeshRenderer;
class Model;
class Animator;

// The clear colour behind everything.
inline constexpr Vec4 kSkyColour{0.55f, 0.70f, 0.85f, 1.f};

struct DrawInstance {
  Mat4 model{1.f};  // unit shape -> world
  Vec4 colour{1.f};
  Vec4 surface{0.f};  // the material's tiles, gloss and unlit (0 / 1)
};

struct SeeThrough {
  Primitive shape = Primitive::box;
  DrawInstance instance;
};

// What to draw, by unit shape.
struct DrawList {
  std::array<std::vector<DrawInstance>, kPrimitives> shapes;     // opaque, casting shadows
  std::array<std::vector<DrawInstance>, kPrimitives> receivers;  // opaque, casting none
  std::vector<SeeThrough> transparent;                           // blended over the rest

  std::vector<DrawInstance>& of(Primitive p) { return shapes[size_t(p)]; }
  const std::vector<DrawInstance>& of(Primitive p) const { return shapes[size_t(p)]; }
  size_t size() const;
  void clear();
};

// The see-through shapes in the order they are blended: the farthest from the eye first.
std::vector<const SeeThrough*> farToNear(const std::vector<SeeThrough>& shapes, const Vec3& eye);

struct CameraView {
  Vec3 position{0.f};
  Quat rotation{1.f, 0.f, 0.f, 0.f};
  float fovDegrees = 50.f;          // vertical
  float minHorizontalFov = 0.f;     // degrees; a narrow view is widened to keep this much
  // How far the picture's middle lies below the forward axis, as a tangent (a lens shift).
  float lensShift = 0.f;
  // Share of the half-height the looked-at point shows below the picture's middle (a further
  // shift of the lens, the same share whatever the aspect).
  float belowMiddle = 0.f;
  bool fromScene = false;  // false: the fixed overview

  float verticalFov(float aspect) const;
  Vec3 forward() const { return rotation * kForward; }
  // World -> clip space for a viewport of this aspect (width / height).
  Mat4 viewProjection(float aspect) const;
};

// What a view takes in: the six planes of a world -> clip transform. A unit shape (inside the
// cube from -0.5 to 0.5) placed by `model` (any affine map, a shadow's flattening too) is seen
// unless all of it lies beyond one plane; what is not seen need not be drawn, which software
// drawing pays for per vertex and per triangle.
class ViewVolume {
 public:
  explicit ViewVolume(const Mat4& viewProj);
  bool sees(const Mat4& model) const;

 private:
  bool seesSphere(const Vec3& centre, float radius) const;
  Vec4 planes_[6];  // (normal, offset), unit normals pointing inwards
};

struct LightView {
  Vec3 towardsLight = glm::normalize(Vec3(0.35f, 0.85f, -0.45f));
  Vec3 colour{1.f};
  Vec3 skyAmbient{0.5f};
  Vec3 groundAmbient{0.4f};
  bool shadows = false;
  float shadowStrength = 0.f;
  float shadowDistance = 40.f;
  bool fromScene = false;
};

class SceneView {
 public:
  // The camera brain's view, else the live FollowCamera's, else an overview of the floor.
  CameraView camera(const Engine& engine) const;
  // The scene's Light, or a soft light from above without shadows.
  LightView light(const Engine& engine) const;
  // The shapes of every enabled mesh renderer of the active objects, into `out` (cleared
  // first). Characters' strides advance with the game time since the last call.
  void collect(const Engine& engine, DrawList& out);

 private:
  struct Moving {
    float phase = 0.f;  // of the stride, 0..1
    int actions = 0;    // the action trigger's count last seen
    double actionAt = -1e9;
    uint64_t seen = 0;
  };
  void visit(const SceneObject& o, DrawList& out);
  void addModel(const MeshRenderer& r, const Model& m, const Mat4& world, DrawList& out);
  std::unordered_map<uint64_t, Moving> moving_;
  double now_ = 0;
  float dt_ = 0;
  uint64_t pass_ = 0;
  int quality_ = 2;  // the quality level in use at this pass
};

}  // namespace sf
