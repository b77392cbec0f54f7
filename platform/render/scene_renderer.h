#pragma once
// Draws the list of a SceneView with one shader: every unit shape in one buffer, one instanced
// call per shape.
// Needs a current OpenGL 3.3 core context for its whole life.
#include <string>
#include <vector>

#include "platform/engine/result.h"
#include "platform/render/scene_view.h"

namespace sf {

class SceneRenderer {
 public:
  SceneRenderer() = default;
  ~SceneRenderer();
  SceneRenderer(const SceneRenderer&) = delete;
  SceneRenderer& operator=(const SceneRenderer&) = delete;

  // Compiles the shader and uploads the shapes, or says what failed.
  Status init();
  // Clears to the sky and draws the list into the current viewport.
  void draw(const DrawList& list, const Mat4& viewProjection, int width, int height);

 private:
  unsigned program_ = 0, vao_ = 0, shapeVbo_ = 0, instanceVbo_ = 0;
  int viewProjLoc_ = -1, lightLoc_ = -1;
  int shapeFirst_[kPrimitives] = {}, shapeCount_[kPrimitives] = {};
  std::vector<DrawInstance> instances_;
  size_t instanceCapacity_ = 0;
};

}  // namespace sf
