#include "platform/services/follow_camera.h"

#include <cmath>

#include "platform/data/registry.h"
#include "platform/engine/engine.h"

namespace sf {

SF_REGISTER_TYPE(FollowCamera);

void FollowCamera::describe(TypeBuilder<FollowCamera>& t) {
  t.fields(SF_MEMBERS(follow, lookAt, priority, offset, damping, worldOffset));
}

void FollowCamera::onActivated() { place(0.f); }

void FollowCamera::onLateFrame() { place(engine().time().unscaledDelta); }

void FollowCamera::place(float dt) {
  SceneObject& self = object();
  if (SceneObject* f = follow) {
    // Heading only: a tilting target must not roll the camera.
    Vec3 fwd = worldOffset ? kForward : f->forward();
    fwd.y = 0;
    if (glm::length(fwd) < 1e-4f) fwd = kForward;
    fwd = glm::normalize(fwd);
    const Vec3 right = glm::normalize(glm::cross(kUp, fwd));
    const Vec3 goal = f->position() + right * offset.x + kUp * offset.y + fwd * offset.z;
    if (damping > 0 && dt > 0)
      self.setPosition(lerp(self.position(), goal, 1.f - std::exp(-dt / damping)));
    else
      self.setPosition(goal);
  }
  SceneObject* look = lookAt ? lookAt.get() : follow.get();
  if (look && glm::length(look->position() - self.position()) > 1e-4f) self.lookAt(look->position());
}

FollowCamera* FollowCamera::live(const Engine& engine) {
  FollowCamera* best = nullptr;
  for (SceneObject* o : engine.allObjects()) {
    if (o->destroyed() || !o->activeInHierarchy()) continue;
    for (FollowCamera* c : o->getAll<FollowCamera>())
      if (c->enabled() && (!best || c->priority > best->priority)) best = c;
  }
  return best;
}

}  // namespace sf
