/*
 * Shows that a level was bought by placing an image and restarting a particle burst. The two parts
 * are independent: a missing image, parent or particle object skips its own part only.
 */
#include "state/upgrade_effect.h"

#include "platform/engine/engine.h"
#include "platform/engine/log.h"

namespace sf {

void placeUpgradeImage(Component& owner, std::string_view who, const TemplateRef& image, SceneObject* imagesParent) {
  if (!image || !imagesParent) return;
  const Result<SceneObject*> placed = image.instantiate(owner.engine(), imagesParent);
  // Leaves this function only, so playUpgradeEffect still restarts the particles after a failed
  // image.
  SF_FAIL_IF(!placed, "{}: upgrade image not placed: {}", who, placed.error().message());
  SceneObject* copy = *placed;
  copy->setPosition(imagesParent->position());
  copy->setRotation(identityRotation());
}

void playUpgradeEffect(Component& owner, std::string_view who, const TemplateRef& image, SceneObject* imagesParent,
                       SceneObject* particles) {
  placeUpgradeImage(owner, who, image, imagesParent);
  if (!particles) return;
  // Off first, since the object may still be on from the last purchase.
  particles->setActive(false);
  particles->setActive(true);
}

}  // namespace sf
