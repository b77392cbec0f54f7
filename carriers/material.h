#pragma once
// Materials and the renderers that wear them: how carried goods are dressed by kind.
#include <string>

#include "platform/engine/asset.h"
#include "platform/engine/math.h"
#include "platform/engine/object.h"

namespace sf {

class Material : public Asset {
  SF_ASSET(Material)
 public:
  std::string name;
  Vec4 color{1.f, 1.f, 1.f, 1.f};
  std::string texture;
};

// Draws its object's mesh with one material.
class MeshRenderer : public Component {
  SF_COMPONENT(MeshRenderer)
 public:
  std::string mesh;
  Material* material = nullptr;

  MeshRenderer() { noFrameHooks(); }  // drawn from outside; hundreds in a mall
};

}  // namespace sf
