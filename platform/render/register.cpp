#include "platform/render/register.h"

#include "platform/data/registry.h"
#include "platform/render/mesh.h"

namespace sf {

void registerRenderTypes(Registry& reg) {
  reg.enumeration<MeshShape>("MeshShape")
      .value("box", MeshShape::box)
      .value("cylinder", MeshShape::cylinder)
      .value("sphere", MeshShape::sphere)
      .value("capsule", MeshShape::capsule)
      .value("quad", MeshShape::quad);
  reg.type<Material>()
      .field("name", &Material::name)
      .field("color", &Material::color)
      .field("texture", &Material::texture);
  reg.type<MeshRenderer>()
      .field("mesh", &MeshRenderer::mesh)
      .field("shape", &MeshRenderer::shape)
      .field("size", &MeshRenderer::size)
      .field("center", &MeshRenderer::center)
      .field("material", &MeshRenderer::material);
}

}  // namespace sf
