#include "presentation/wall_blur.h"

#include <algorithm>

#include "platform/data/registry.h"
#include "platform/engine/engine.h"
#include "platform/engine/physics.h"
#include "platform/render/mesh.h"

namespace sf {

SF_REGISTER_TYPE(WallBlur);
SF_REGISTER_TYPE(UpgradationUiFalse);

void WallBlur::describe(TypeBuilder<WallBlur>& t) {
  t.state(SF_MEMBERS(blur)).fields(SF_MEMBERS(rend, matorignal, transparentMat, transparency, shutterrend, shutterMat));
}

void UpgradationUiFalse::describe(TypeBuilder<UpgradationUiFalse>& t) { t.fields(SF_MEMBERS(offobjs)); }
namespace {

float eased(float a, float b, float t) { return a + (b - a) * std::clamp(t, 0.f, 1.f); }

// A missing material leaves what the renderer wears: none would draw it plain white.
void wear(MeshRenderer* r, Material* m) {
  if (r && m) r->material = m;
}

}  // namespace

void WallBlur::onTriggerStay(Collider& other) {
  if (other.object().tag == "Player") blur = true;
}

void WallBlur::onTriggerLeave(Collider& other) {
  if (other.object().tag == "Player") blur = false;
}

void WallBlur::onFrame() {
  const float dt = engine().deltaTime();
  // Once per piece: a wall of n pieces closes on its alpha n times a frame.
  for (const Handle<MeshRenderer>& piece : rend) {
    if (blur) {
      wear(piece, transparentMat);
      wear(shutterrend, transparentMat);
      transparency = eased(transparency, 0.5f, dt);
    } else {
      transparency = eased(transparency, 1.f, 2.f * dt);
      wear(piece, matorignal);
      wear(shutterrend, shutterMat);
    }
    if (transparentMat) transparentMat->color.a = transparency;
  }
}

void UpgradationUiFalse::onDeactivated() {
  for (const Handle<SceneObject>& o : offobjs)
    if (SceneObject* p = o) p->setActive(false);
}

}  // namespace sf
