#pragma once
// What a worker and a cash counter show when one of their levels is bought: a copy of the
// stat's image over them, and its burst of particles started again. Both keep the same five
// designer fields for it and play it through here.
#include <string_view>

#include "platform/data/loader.h"
#include "platform/engine/object.h"

namespace sf {

// A copy of `image` at the position of `imagesParent`, unrotated, as its child (an image not
// placed is logged with `who`).
void placeUpgradeImage(Component& owner, std::string_view who, const TemplateRef& image, SceneObject* imagesParent);
// placeUpgradeImage, then `particles` switched off and on, which starts them again.
void playUpgradeEffect(Component& owner, std::string_view who, const TemplateRef& image, SceneObject* imagesParent,
                       SceneObject* particles);

}  // namespace sf
