/*
 * Fills a Registry with the shapes, materials, models, renderers and light that make up a scene's
 * look, giving each field a text name and a member pointer. Types come bottom up: whatever a
 * record or type holds or points to is registered before it. The compiler checks the member
 * pointers but not the text names, so a renamed member keeps its old name here until the string is
 * changed too.
 */
#include "platform/render/register.h"

#include "platform/data/registry.h"
#include "platform/render/mesh.h"
#include "platform/render/model.h"

namespace sf {

void registerRenderTypes(Registry& reg) {
  // Each enumerator is paired with its name by hand, so a shape added to MeshShape needs its own
  // line here.
  reg.enumeration<MeshShape>("MeshShape")
      .value("box", MeshShape::box)
      .value("cylinder", MeshShape::cylinder)
      .value("sphere", MeshShape::sphere)
      .value("capsule", MeshShape::capsule)
      .value("quad", MeshShape::quad)
      .value("cone", MeshShape::cone)
      .value("wedge", MeshShape::wedge);
  reg.type<Material>()
      .field("name", &Material::name)
      .field("color", &Material::color)
      .field("texture", &Material::texture)
      .field("tiles", &Material::tiles)
      .field("gloss", &Material::gloss)
      .field("unlit", &Material::unlit);
  // Comes before ModelPart, whose `poses` is a list of these.
  reg.record<ModelPose>("ModelPose")
      .field("flag", &ModelPose::flag)
      .field("rotation", &ModelPose::rotation)
      .field("offset", &ModelPose::offset);
  reg.record<ModelPart>("ModelPart")
      .field("name", &ModelPart::name)
      .field("shape", &ModelPart::shape)
      .field("size", &ModelPart::size)
      .field("center", &ModelPart::center)
      .field("rotation", &ModelPart::rotation)
      .field("material", &ModelPart::material)
      .field("castShadows", &ModelPart::castShadows)
      .field("pivot", &ModelPart::pivot)
      .field("swing", &ModelPart::swing)
      .field("swingPhase", &ModelPart::swingPhase)
      .field("poses", &ModelPart::poses)
      .field("action", &ModelPart::action);
  // Follows ModelPart, which fills `parts`. The same eight fields are listed in Model::describe(),
  // so a new one belongs in both places.
  reg.type<Model>()
      .field("parts", &Model::parts)
      .field("stretch", &Model::stretch)
      .field("walkParameter", &Model::walkParameter)
      .field("walkFull", &Model::walkFull)
      .field("stridesPerSecond", &Model::stridesPerSecond)
      .field("bob", &Model::bob)
      .field("actionTrigger", &Model::actionTrigger)
      .field("actionTime", &Model::actionTime);
  // Points to both a Material and a Model, and is held in the renderer's `variants`, so it sits
  // between them.
  reg.record<ModelVariant>("ModelVariant")
      .field("material", &ModelVariant::material)
      .field("model", &ModelVariant::model);
  reg.type<MeshRenderer>()
      .field("mesh", &MeshRenderer::mesh)
      .field("shape", &MeshRenderer::shape)
      .field("size", &MeshRenderer::size)
      .field("center", &MeshRenderer::center)
      .field("material", &MeshRenderer::material)
      .field("model", &MeshRenderer::model)
      .field("variants", &MeshRenderer::variants)
      .field("castShadows", &MeshRenderer::castShadows);
  reg.type<Light>()
      .field("color", &Light::color)
      .field("intensity", &Light::intensity)
      .field("skyAmbient", &Light::skyAmbient)
      .field("groundAmbient", &Light::groundAmbient)
      .field("shadows", &Light::shadows)
      .field("shadowStrength", &Light::shadowStrength)
      .field("shadowDistance", &Light::shadowDistance);
}

}  // namespace sf
