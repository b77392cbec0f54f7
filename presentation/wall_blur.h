#pragma once
// A wall that turns see-through while the player character is inside its trigger volume, and
// the closer that shuts a set of panels when its own object goes.
#include <vector>

#include "platform/engine/object.h"

namespace sf {

class Collider;
class Material;
class MeshRenderer;

class WallBlur : public Component {
  SF_COMPONENT(WallBlur)
 public:
  static void describe(TypeBuilder<Self>& t);

  bool blur = false;
  std::vector<Handle<MeshRenderer>> rend;
  Material* matorignal = nullptr;
  Material* transparentMat = nullptr;  // shared: every wall drawn with it shows one alpha
  float transparency = 1.f;
  Handle<MeshRenderer> shutterrend;
  Material* shutterMat = nullptr;

  void onTriggerStay(Collider& other) override;
  void onTriggerLeave(Collider& other) override;
  void onFrame() override;
};

class UpgradationUiFalse : public Component {
  SF_COMPONENT(UpgradationUiFalse)
 public:
  static void describe(TypeBuilder<Self>& t);

  std::vector<Handle<SceneObject>> offobjs;

  void onDeactivated() override;
};

}  // namespace sf
