#pragma once
// Labels and icons that keep facing the player's view: a billboard copies a camera's facing
// direction; a look-at turns about the vertical axis towards the main or the upgrade camera.
#include "platform/engine/object.h"

namespace sf {

class Billboard : public Component {
  SF_COMPONENT(Billboard)
 public:
  static void describe(TypeBuilder<Self>& t);

  Handle<SceneObject> _camera;

  // After every other frame hook: the object lies parallel to the camera's view plane.
  void onLateFrame() override;

 private:
  // What the last turn was worked out from: when neither the camera nor the parent turned and
  // nothing else set the object's rotation, turning again would give the same rotation.
  Quat camAt_{0.f, 0.f, 0.f, 0.f};
  Quat parentAt_{0.f, 0.f, 0.f, 0.f};
  Quat setTo_{0.f, 0.f, 0.f, 0.f};
  // Nothing of the camera nor of the object (or what it hangs on) moved since then.
  uint64_t camVersion_ = 0, selfVersion_ = 0;
  const SceneObject* camSeen_ = nullptr;
};

class LookAtCamera : public Component {
  SF_COMPONENT(LookAtCamera)
 public:
  static void describe(TypeBuilder<Self>& t);

  Handle<SceneObject> target;  // chosen each time the object is activated
  bool upgradeCamTarget = false;

  void onActivated() override;
  void onFrame() override;
};

}  // namespace sf
