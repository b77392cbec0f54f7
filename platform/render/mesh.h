#pragma once
// What a scene object looks like: a model of parts, or a simple shape of a set size, worn in a
// material. The window draws every enabled MeshRenderer of the active objects and nothing else,
// lit by the scene's Light.
#include <string>
#include <vector>

#include "platform/engine/asset.h"
#include "platform/engine/math.h"
#include "platform/engine/object.h"

namespace sf {

// Cylinders, cones and capsules stand along the object's y axis (a cone's tip up); a quad lies
// in its x-z plane, facing +y; a wedge is a box cut from its bottom front edge to its top back
// edge (the slope faces -z and up).
enum class MeshShape { box, cylinder, sphere, capsule, quad, cone, wedge };
SF_ENUM(MeshShape, box, cylinder, sphere, capsule, quad, cone, wedge)

class Material : public Asset {
  SF_ASSET(Material)
 public:
  static void describe(TypeBuilder<Self>& t);

  std::string name;
  Vec4 color{1.f, 1.f, 1.f, 1.f};  // 0..1; an alpha below 1 is drawn see-through, blended
  std::string texture;              // Later: drawn over the colour
  float tiles = 0.f;   // metres between the joints of a tiled surface drawn over the colour; 0: plain
  float gloss = 0.f;   // 0..1: a highlight where the light glances off
  bool unlit = false;  // the colour as it is, with no light or shadow (markings, glows)
};

class Model;

// The model to draw while the renderer wears a given material (goods whose kind shows in
// both their colour and their shape).
struct ModelVariant {
  Material* material = nullptr;
  Model* model = nullptr;
  SF_RECORD(ModelVariant, material, model)
};

// Draws its object's model, or its shape, with one material.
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
  Model* model = nullptr;        // drawn instead of the shape (see model.h)
  std::vector<ModelVariant> variants;
  bool castShadows = true;

  // The model drawn now: the variant of the material worn, else `model`.
  const Model* modelNow() const;
};

// The sun over the scene: a directional light along its object's forward, with an ambient
// term from the sky above and the ground below, and shadows cast by the opaque renderers.
class Light : public Component {
  SF_COMPONENT(Light)
 public:
  static void describe(TypeBuilder<Self>& t);
  Light() { noFrameHooks(); }  // read by the window when it draws

  Vec3 color{1.f, 0.97f, 0.9f};
  float intensity = 1.f;
  Vec3 skyAmbient{0.45f, 0.5f, 0.58f};
  Vec3 groundAmbient{0.32f, 0.3f, 0.28f};
  bool shadows = true;
  float shadowStrength = 0.65f;  // 0..1: how much of the direct light a shadow takes away
  float shadowDistance = 40.f;   // metres across the shadowed square around what the camera looks at
};

}  // namespace sf
