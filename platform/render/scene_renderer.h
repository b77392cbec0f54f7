#pragma once
// Draws the list of a SceneView: a depth pass from the light into a shadow map, then every
// opaque unit shape lit by the sun and the sky with its shadow, then the see-through ones
// blended from the farthest to the nearest. Every unit shape sits in one buffer; each pass
// makes one instanced call per shape.
// Needs a current OpenGL 3.3 core context for its whole life.
#include <string>
#include <vector>

#include "platform/render/scene_view.h"

namespace sf {

class SceneRenderer {
 public:
  static constexpr int kShadowSize = 1024;  // texels along each side of the shadow map

  SceneRenderer() = default;
  ~SceneRenderer();
  SceneRenderer(const SceneRenderer&) = delete;
  SceneRenderer& operator=(const SceneRenderer&) = delete;

  // Compiles the shaders, uploads the shapes and makes the shadow map; "" or what failed.
  std::string init();
  // Clears to the sky and draws the list into the current viewport.
  void draw(const DrawList& list, const CameraView& camera, const LightView& light, int width, int height);

 private:
  struct Program {
    unsigned id = 0;
    int viewProj = -1, lightViewProj = -1, lightDir = -1, lightColour = -1, sky = -1, ground = -1, eye = -1,
        shadowStrength = -1, shadows = -1, shadowMap = -1, shadowBias = -1;
  };
  void upload(const DrawList& list, const Vec3& eye);
  void drawRange(size_t p, size_t first, size_t count);
  Program main_, depth_;
  unsigned vao_ = 0, shapeVbo_ = 0, instanceVbo_ = 0, shadowFbo_ = 0, shadowTex_ = 0;
  int shapeFirst_[kPrimitives] = {}, shapeCount_[kPrimitives] = {};
  // Where each shape's instances start in the buffer: its casters, then its receivers.
  size_t first_[kPrimitives] = {}, casters_[kPrimitives] = {}, all_[kPrimitives] = {};
  size_t seeThroughFirst_ = 0;
  std::vector<DrawInstance> instances_;
  std::vector<const SeeThrough*> sorted_;
  size_t instanceCapacity_ = 0;
};

}  // namespace sf
