#include "platform/render/mesh.h"

#include "platform/data/registry.h"

namespace sf {

SF_REGISTER_TYPE(Material);
SF_REGISTER_TYPE(MeshRenderer);

void Material::describe(TypeBuilder<Material>& t) { t.fields(SF_MEMBERS(name, color, texture)); }

void MeshRenderer::describe(TypeBuilder<MeshRenderer>& t) {
  t.fields(SF_MEMBERS(mesh, shape, size, center, material));
}

}  // namespace sf
