#pragma once
// A model: designer data listing the parts an object is drawn with, each a unit shape of a
// size, turned and placed in the model's space, in a material of its own or the renderer's.
// Characters move their parts from their animation parameters: a stride that swings parts
// while the walking speed is up, poses held while a flag is on (carrying, sitting), and a
// short action when a trigger fires. The model never moves the object itself, so a character
// stays as upright as its object.
#include <string>
#include <vector>

#include "platform/engine/asset.h"
#include "platform/render/mesh.h"

namespace sf {

// A turn (and shift) held while the animation flag `flag` is on.
struct ModelPose {
  std::string flag;
  Vec3 rotation{0.f};  // Euler degrees about the part's pivot
  Vec3 offset{0.f};    // metres
  SF_RECORD(ModelPose, flag, rotation, offset)
};

struct ModelPart {
  std::string name;
  MeshShape shape = MeshShape::box;
  Vec3 size{1.f};
  Vec3 center{0.f};
  Vec3 rotation{0.f};  // Euler degrees
  Material* material = nullptr;  // none: the renderer's material
  bool castShadows = true;
  Vec3 pivot{0.f};     // what the part turns about when it moves (a hip, a shoulder)
  Vec3 swing{0.f};     // Euler degrees at the height of a full stride; the stride goes from -swing to +swing
  float swingPhase = 0.f;  // 0..1 of a stride: 0.5 for the other leg
  std::vector<ModelPose> poses;  // the first whose flag is on replaces the stride
  Vec3 action{0.f};    // Euler degrees at the height of the action
  SF_RECORD(ModelPart, name, shape, size, center, rotation, material, castShadows, pivot, swing, swingPhase, poses,
            action)
};

class Model : public Asset {
  SF_ASSET(Model)
 public:
  static void describe(TypeBuilder<Self>& t);

  std::vector<ModelPart> parts;
  // Parts made in a unit box, stretched over the renderer's size about its centre (walls).
  bool stretch = false;
  std::string walkParameter;     // the animation float that is the walking speed
  float walkFull = 1.f;          // its value at a full stride
  float stridesPerSecond = 1.6f;
  float bob = 0.f;               // metres the parts rise twice a stride at a full stride
  std::string actionTrigger;     // the animation trigger that plays the action
  float actionTime = 0.6f;       // seconds
};

}  // namespace sf
