#pragma once
// Draws the list of a SceneView: every opaque unit shape lit by the sun and the sky, the floor's
// tiles, then the shadows (each caster flattened along the sun onto the floor, darkening it
// once), then the see-through shapes blended from the farthest to the nearest. Every unit shape
// sits in one buffer; each pass makes one instanced call per shape. Only what the view takes in
// is drawn: a shape, or a caster's shadow, wholly outside it is left out.
// Needs a current OpenGL 3.3 core context (with a stencil buffer) for its whole life.
#include <string>
#include <vector>

#include "platform/engine/result.h"
#include "platform/render/scene_view.h"

namespace sf {

class SceneRenderer {
 public:
  static constexpr float kShadowHeight = 0.01f;  // metres above the floor (y = 0) the shadows lie

  SceneRenderer() = default;
  ~SceneRenderer();
  SceneRenderer(const SceneRenderer&) = delete;
  SceneRenderer& operator=(const SceneRenderer&) = delete;

  // Compiles the shaders and uploads the shapes, or says what failed.
  Status init();
  // Clears to the sky and draws the list into the current viewport.
  void draw(const DrawList& list, const CameraView& camera, const LightView& light, int width, int height);

 private:
  struct Program {
    unsigned id = 0;
    int viewProj = -1, lightDir = -1, lightColour = -1, sky = -1, ground = -1, eye = -1, shade = -1;
  };
  // Where a shape's instances lie in the buffer, counted from `first`, in runs that each pass
  // takes whole: the casters seen, tiled then plain, around those whose shadow alone is seen
  // (from `shadowFirst` to `shadowEnd` every caster whose shadow is seen), then the receivers
  // seen, plain then tiled. What is seen neither itself nor by its shadow is not drawn.
  struct Ranges {
    size_t first = 0, shadowFirst = 0, tiledEnd = 0, plainFirst = 0, shadowEnd = 0, tiledReceivers = 0, all = 0;
  };
  void upload(const DrawList& list, const ViewVolume& view, const Mat4* flatten, const Vec3& eye);
  void drawRange(size_t p, size_t first, size_t count);
  void use(const Program& p, const Mat4& viewProj, const CameraView& camera, const LightView& light);
  Program plain_, tiled_, shadow_;
  unsigned vao_ = 0, shapeVbo_ = 0, indexVbo_ = 0, instanceVbo_ = 0;
  int shapeFirst_[kPrimitives] = {}, shapeCount_[kPrimitives] = {};  // in the index buffer
  Ranges ranges_[kPrimitives];
  size_t seeThroughFirst_ = 0;
  std::vector<DrawInstance> instances_;
  std::vector<unsigned char> seen_;  // per caster: 1 itself, 2 its shadow
  std::vector<SeeThrough> seeThrough_;
  std::vector<const SeeThrough*> sorted_;
  size_t instanceCapacity_ = 0;
};

}  // namespace sf
