#include "presentation/camera_facing.h"

#include <cmath>

#include "platform/data/registry.h"
#include "platform/engine/math.h"
#include "state/game_manager.h"

namespace sf {

SF_REGISTER_TYPE(Billboard);
SF_REGISTER_TYPE(LookAtCamera);

void Billboard::describe(TypeBuilder<Billboard>& t) { t.fields(SF_MEMBERS(_camera)); }

void LookAtCamera::describe(TypeBuilder<LookAtCamera>& t) {
  t.state(SF_MEMBERS(target)).fields(SF_MEMBERS(upgradeCamTarget));
}

namespace {

constexpr float kBillboardSlackDegrees = 0.2f;

// The rotation that lies parallel to the view plane of a camera turned by `camRot`. Every
// billboard facing the same camera takes the same one, so it is worked out once per way the
// camera faces (matched bit for bit, so each gets exactly what it would work out itself).
Quat facing(const Quat& camRot) {
  thread_local Quat at{0.f, 0.f, 0.f, 0.f}, faced = identityRotation();
  if (!sameBits(at, camRot)) {
    faced = lookRotation(camRot * kForward, kUp);
    at = camRot;
  }
  return faced;
}

const float kNearlyDot = portable::cos(glm::radians(kBillboardSlackDegrees) / 2);

bool nearly(const Quat& a, const Quat& b) { return std::fabs(glm::dot(a, b)) >= kNearlyDot; }

}  // namespace

void Billboard::onLateFrame() {
  SceneObject* cam = _camera;
  if (!cam) return;
  SceneObject& self = object();
  const bool selfStill = cam == camSeen_ && self.transformVersion() == selfVersion_;
  if (selfStill && cam->transformVersion() == camVersion_) return;
  const Quat camRot = cam->rotation();
  // A following camera turns a little every frame; facing it again is worth it only once it (or
  // what the label hangs on) has turned by more than the eye can tell. Where the label itself did
  // not move, neither did what it hangs on.
  const auto holderStill = [&] {
    if (selfStill) return true;
    const Quat parentRot = self.parent() ? self.parent()->rotation() : Quat(1.f, 0.f, 0.f, 0.f);
    return nearly(parentRot, parentAt_) && self.localRotation() == setTo_;
  };
  if (!(nearly(camRot, camAt_) && holderStill())) {
    const Quat parentRot = self.parent() ? self.parent()->rotation() : Quat(1.f, 0.f, 0.f, 0.f);
    self.setRotation(facing(camRot));
    camAt_ = camRot;
    parentAt_ = parentRot;
    setTo_ = self.localRotation();
  }
  camSeen_ = cam;
  camVersion_ = cam->transformVersion();
  selfVersion_ = self.transformVersion();
}

void LookAtCamera::onActivated() {
  // Without a game manager there is no camera to face.
  GameManager* gm = GameManager::instance;
  target = gm ? (upgradeCamTarget ? gm->otherCam : gm->mainCam) : nullptr;
}

void LookAtCamera::onFrame() {
  SceneObject* t = target;
  if (!t) return;
  SceneObject& self = object();
  const Vec3 kept = self.euler();
  const float yaw = toEuler(lookRotation(t->position() - self.position(), kUp)).y;
  self.setEuler({kept.x, yaw, kept.z});
}

}  // namespace sf
