#pragma once
// What the 3D view shows, worked out from the scene without any drawing: the camera and one
// shaded box per visible thing. Kept apart from OpenGL so it can be checked without a display.
#include <functional>
#include <string_view>
#include <vector>

#include "platform/engine/math.h"

namespace sf {

class Engine;
class SceneObject;

// What a mesh-drawing component of the game says about its object. The window knows no game
// types; the game hands it a probe that fills this in.
struct MeshInfo {
  std::string_view mesh;
  std::string_view material;  // "" when it wears none
  Vec4 materialColour{1.f};
};
using MeshProbe = std::function<bool(const SceneObject&, MeshInfo&)>;

struct DrawBox {
  Mat4 model{1.f};  // unit cube centred on the origin -> world
  Vec4 colour{1.f};
};

struct CameraView {
  Vec3 position{0.f};
  Quat rotation{1.f, 0.f, 0.f, 0.f};
  float fovDegrees = 50.f;
  bool fromScene = false;  // false: the fixed overview

  // World -> clip space for a viewport of this aspect (width / height).
  Mat4 viewProjection(float aspect) const;
};

// Colours of the things the view tells apart.
namespace palette {
inline constexpr Vec4 sky{0.55f, 0.70f, 0.85f, 1.f};
inline constexpr Vec4 floor{0.80f, 0.78f, 0.72f, 1.f};
inline constexpr Vec4 wall{0.62f, 0.64f, 0.68f, 1.f};
inline constexpr Vec4 player{0.15f, 0.30f, 1.00f, 1.f};
inline constexpr Vec4 customer{0.95f, 0.50f, 0.12f, 1.f};
inline constexpr Vec4 shelf{0.52f, 0.36f, 0.24f, 1.f};
inline constexpr Vec4 container{0.80f, 0.64f, 0.32f, 1.f};
inline constexpr Vec4 desk{0.30f, 0.30f, 0.36f, 1.f};
inline constexpr Vec4 cash{0.30f, 0.80f, 0.32f, 1.f};
inline constexpr Vec4 goods{0.92f, 0.86f, 0.30f, 1.f};
inline constexpr Vec4 other{0.70f, 0.55f, 0.75f, 1.f};
}  // namespace palette

class SceneView {
 public:
  MeshProbe meshProbe;

  // The camera of the live FollowCamera, or an overview of the floor when there is none.
  CameraView camera(const Engine& engine) const;
  // Floor slabs and boxes of every active visible object, into `out` (cleared first).
  void collect(const Engine& engine, std::vector<DrawBox>& out) const;

  // The colour a thing of this tag, mesh and material is drawn in.
  static Vec4 colourFor(std::string_view tag, const MeshInfo* mesh);

 private:
  void visit(const SceneObject& o, std::string_view tag, std::vector<DrawBox>& out) const;
};

}  // namespace sf
