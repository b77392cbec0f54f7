/*
 * Describes a model's eight fields to the type builder and registers the type.
 */
#include "platform/render/model.h"

#include "platform/data/registry.h"

namespace sf {

SF_REGISTER_TYPE(Model);

void Model::describe(TypeBuilder<Model>& t) {
  t.fields(SF_MEMBERS(parts, stretch, walkParameter, walkFull, stridesPerSecond, bob, actionTrigger, actionTime));
}

}  // namespace sf
