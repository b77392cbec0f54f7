/*
 * Lists the fields of materials, mesh renderers and lights for their type builders and registers
 * the three types, naming the same fields in the same order as registerRenderTypes() does.
 */
#include "platform/render/mesh.h"

#include "platform/data/registry.h"
#include "platform/render/model.h"

namespace sf {

SF_REGISTER_TYPE(Material);
SF_REGISTER_TYPE(MeshRenderer);
SF_REGISTER_TYPE(Light);

void Material::describe(TypeBuilder<Material>& t) {
  t.fields(SF_MEMBERS(name, color, texture, tiles, gloss, unlit));
}

void MeshRenderer::describe(TypeBuilder<MeshRenderer>& t) {
  t.fields(SF_MEMBERS(mesh, shape, size, center, material, model, variants, castShadows));
}

void Light::describe(TypeBuilder<Light>& t) {
  t.fields(SF_MEMBERS(color, intensity, skyAmbient, groundAmbient, shadows, shadowStrength, shadowDistance));
}

}  // namespace sf
