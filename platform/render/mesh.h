#pragma once
// What a scene object looks like: a simple shape of a set size, worn in a material. The window
// draws every enabled MeshRenderer of the active objects and nothing else.
// Later: models replace the shapes; `mesh` already names the model to use.
#include <string>

#include "platform/engine/asset.h"
#include "platform/engine/math.h"
#include "platform/engine/object.h"

namespace sf {

// Cylinders and capsules stand along the object's y axis; a quad lies in its x-z plane, facing +y.
enum class MeshShape { box, cylinder, sphere, capsule, quad };
SF_ENUM(MeshShape, box, cylinder, sphere, capsule, quad)

class Material : public Asset {
  SF_ASSET(Material)
 public:
  static void describe(TypeBuilder<Self>& t);

  std::string name;
  Vec4 color{1.f, 1.f, 1.f, 1.f};  // 0..1
  std::string texture;              // Later: drawn over the colour
};

// Draws its object's mesh with one material.
class MeshRenderer : public Component {
  SF_COMPONENT(MeshRenderer)
 public:
  static void describe(TypeBuilder<Self>& t);
  MeshRenderer() { noFrameHooks(); }  // drawn from outside; hundreds in a mall

  std::string mesh;
  MeshShape shape = MeshShape::box;
  Vec3 size{1.f};    // metres along the object's axes, before its scale; a quad's y is unused
  Vec3 center{0.f};  // of the shape, in the object's space (metres)
  Material* material = nullptr;  // none: white
};

}  // namespace sf
