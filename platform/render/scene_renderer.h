#pragma once
// Draws the boxes of a SceneView with one shader and one cube mesh, all in one instanced call.
// Needs a current OpenGL 3.3 core context for its whole life.
#include <string>
#include <vector>

#include "platform/render/scene_view.h"

namespace sf {

class SceneRenderer {
 public:
  SceneRenderer() = default;
  ~SceneRenderer();
  SceneRenderer(const SceneRenderer&) = delete;
  SceneRenderer& operator=(const SceneRenderer&) = delete;

  // Compiles the shader and uploads the cube; "" or what failed.
  std::string init();
  // Clears to the sky and draws the boxes into the current viewport.
  void draw(const std::vector<DrawBox>& boxes, const Mat4& viewProjection, int width, int height);

 private:
  unsigned program_ = 0, vao_ = 0, cubeVbo_ = 0, instanceVbo_ = 0;
  int viewProjLoc_ = -1, lightLoc_ = -1;
  size_t instanceCapacity_ = 0;
};

}  // namespace sf
