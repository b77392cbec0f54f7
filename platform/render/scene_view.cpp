#include "platform/render/scene_view.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/engine.h"
#include "platform/nav/nav_world.h"
#include "platform/services/follow_camera.h"

namespace sf {
namespace {

struct NamedColour {
  std::string_view name;
  Vec4 colour;
};

// Goods by what they are made of; anything else by the mesh's own name.
constexpr NamedColour kMaterials[] = {
    {"toys", {0.90f, 0.20f, 0.25f, 1.f}},        {"pizza", {0.98f, 0.78f, 0.25f, 1.f}},
    {"laptop", {0.78f, 0.80f, 0.85f, 1.f}},      {"mobile", {0.12f, 0.12f, 0.16f, 1.f}},
    {"femaleCloth", {0.95f, 0.45f, 0.70f, 1.f}}, {"menCloth", {0.20f, 0.25f, 0.55f, 1.f}},
    {"basketBall", {0.95f, 0.42f, 0.08f, 1.f}},  {"RugyBall", {0.55f, 0.30f, 0.15f, 1.f}},
};
constexpr NamedColour kMeshes[] = {
    {"shelf", palette::shelf}, {"crate", palette::container}, {"desk", palette::desk},
    {"cash", palette::cash},   {"goods", palette::goods},     {"customer", palette::customer},
};
constexpr NamedColour kTags[] = {
    {"Player", palette::player},
    {"customer", palette::customer},
    {"dropper", palette::shelf},
    {"container", palette::container},
};

const Vec4* lookUp(const auto& table, std::string_view name) {
  for (const auto& e : table)
    if (e.name == name) return &e.colour;
  return nullptr;
}

// Size and centre of a mesh that has no collider to measure it by (its feet at the origin).
struct MeshShape {
  std::string_view name;
  Vec3 size;
};
constexpr MeshShape kShapes[] = {
    {"goods", {0.34f, 0.20f, 0.30f}},
    {"cash", {0.20f, 0.05f, 0.11f}},
    {"customer", {0.50f, 1.60f, 0.40f}},
};
constexpr Vec3 kDefaultSize{0.4f, 0.4f, 0.4f};
constexpr Vec3 kCharacterSize{0.60f, 1.70f, 0.50f};

Mat4 boxAt(const Mat4& world, Vec3 centre, Vec3 size) {
  return glm::scale(glm::translate(world, centre), size);
}

bool finite(const Mat4& m) {
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r)
      if (!std::isfinite(m[c][r])) return false;
  return true;
}

// The box a solid collider fills, in its object's space.
void colliderBox(const Collider& c, Vec3& centre, Vec3& size) {
  centre = c.center;
  switch (c.shape) {
    case ColliderShape::box: size = c.size; break;
    case ColliderShape::sphere: size = Vec3(2.f * c.radius); break;
    case ColliderShape::capsule:
      size = Vec3(2.f * c.radius);
      size[std::clamp(c.axis, 0, 2)] = std::max(c.height, 2.f * c.radius);
      break;
  }
}

}  // namespace

Mat4 CameraView::viewProjection(float aspect) const {
  // The game's space has z forward; the view looks down -z, so the camera's z is flipped.
  const Mat4 camWorld = glm::translate(Mat4(1.f), position) * glm::mat4_cast(rotation);
  const Mat4 view = glm::scale(Mat4(1.f), Vec3(1.f, 1.f, -1.f)) * glm::inverse(camWorld);
  const Mat4 proj = glm::perspective(glm::radians(fovDegrees), aspect > 0 ? aspect : 1.f, 0.1f, 400.f);
  return proj * view;
}

CameraView SceneView::camera(const Engine& engine) const {
  CameraView v;
  if (FollowCamera* cam = FollowCamera::live(engine)) {
    v.position = cam->object().position();
    v.rotation = cam->object().rotation();
    v.fromScene = true;
    return v;
  }
  // No camera: look over every floor from behind its south edge.
  Vec3 lo(-10.f, 0.f, -10.f), hi(10.f, 0.f, 10.f);
  bool any = false;
  for (SceneObject* o : engine.allObjects()) {
    if (o->destroyed() || !o->activeInHierarchy()) continue;
    for (NavFloor* f : o->getAll<NavFloor>()) {
      const Vec3 c = o->transformPoint(f->center);
      const Vec3 h = glm::abs(f->size * o->lossyScale()) * 0.5f;
      lo = any ? glm::min(lo, c - h) : c - h;
      hi = any ? glm::max(hi, c + h) : c + h;
      any = true;
    }
  }
  const Vec3 centre = (lo + hi) * 0.5f;
  const float extent = std::max({hi.x - lo.x, hi.z - lo.z, 4.f});
  v.position = centre + Vec3(0.f, extent * 0.75f, -extent * 0.85f);
  v.rotation = lookRotation(centre - v.position);
  return v;
}

Vec4 SceneView::colourFor(std::string_view tag, const MeshInfo* mesh) {
  if (const Vec4* c = lookUp(kTags, tag)) return *c;
  if (mesh) {
    if (!mesh->material.empty()) {
      if (const Vec4* c = lookUp(kMaterials, mesh->material)) return *c;
      if (mesh->materialColour != Vec4(1.f)) return mesh->materialColour;
    }
    if (const Vec4* c = lookUp(kMeshes, mesh->mesh)) return *c;
  }
  return mesh ? palette::other : palette::wall;
}

void SceneView::collect(const Engine& engine, std::vector<DrawBox>& out) const {
  out.clear();
  const auto objects = engine.allObjects();
  for (SceneObject* o : objects)
    if (!o->parent()) visit(*o, o->tag, out);
}

void SceneView::visit(const SceneObject& o, std::string_view inherited, std::vector<DrawBox>& out) const {
  if (o.destroyed() || !o.activeInHierarchy()) return;
  if (!o.tag.empty()) inherited = o.tag;
  const Mat4 world = o.localToWorld();

  for (auto& comp : o.components()) {
    if (!comp->enabled()) continue;
    if (auto* f = dynamic_cast<const NavFloor*>(comp.get())) {
      // A thin slab just below the walkable face.
      const Vec3 size(std::max(f->size.x, 0.01f), 0.05f, std::max(f->size.z, 0.01f));
      out.push_back({boxAt(world, f->center + Vec3(0.f, f->size.y * 0.5f - 0.025f, 0.f), size), palette::floor});
    }
  }

  MeshInfo mesh;
  const bool hasMesh = meshProbe && meshProbe(o, mesh);
  const Collider* solid = nullptr;
  for (const Collider* c : o.getAll<Collider>())
    if (c->enabled() && !c->isTrigger) {
      solid = c;
      break;
    }
  const bool character = o.tag == "Player";
  if (hasMesh || solid || character) {
    Vec3 centre, size;
    if (solid) {
      colliderBox(*solid, centre, size);
    } else if (hasMesh) {
      size = kDefaultSize;
      for (const auto& s : kShapes)
        if (s.name == mesh.mesh) size = s.size;
      centre = Vec3(0.f, size.y * 0.5f, 0.f);
    } else {
      size = kCharacterSize;
      centre = Vec3(0.f, size.y * 0.5f, 0.f);
    }
    Vec4 colour = colourFor(o.tag, hasMesh ? &mesh : nullptr);
    if (colour == palette::other && lookUp(kTags, inherited)) colour = *lookUp(kTags, inherited);
    const Mat4 m = boxAt(world, centre, size);
    if (finite(m)) out.push_back({m, colour});
    if (character) {
      // A visor shows which way the character faces.
      const Mat4 visor = boxAt(world, Vec3(0.f, size.y * 0.8f, size.z * 0.5f), Vec3(size.x * 0.7f, size.y * 0.12f, 0.12f));
      if (finite(visor)) out.push_back({visor, Vec4(0.95f, 0.95f, 1.f, 1.f)});
    }
  }
  for (const SceneObject* c : o.children()) visit(*c, inherited, out);
}

}  // namespace sf
