#include "platform/render/scene_view.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "platform/engine/engine.h"
#include "platform/nav/nav_world.h"
#include "platform/render/mesh.h"
#include "platform/services/follow_camera.h"

namespace sf {
namespace {

constexpr float kThinnest = 1e-6f;  // metres; a shape thinner than this shows nothing

bool finite(const Mat4& m) {
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r)
      if (!std::isfinite(m[c][r])) return false;
  return true;
}

void put(DrawList& out, Primitive p, const Mat4& world, Vec3 centre, Vec3 size, const Vec4& colour) {
  if (std::min({size.x, size.y, size.z}) < kThinnest) return;
  const Mat4 m = glm::scale(glm::translate(world, centre), size);
  if (finite(m)) out.of(p).push_back({m, colour});
}

void add(const MeshRenderer& r, const Mat4& world, DrawList& out) {
  const Vec4 colour = r.material ? r.material->color : Vec4(1.f);
  // A mirrored size would turn the shape inside out.
  const Vec3 size = glm::abs(r.size);
  switch (r.shape) {
    case MeshShape::box: put(out, Primitive::box, world, r.center, size, colour); break;
    case MeshShape::cylinder: put(out, Primitive::cylinder, world, r.center, size, colour); break;
    case MeshShape::sphere: put(out, Primitive::sphere, world, r.center, size, colour); break;
    case MeshShape::quad: put(out, Primitive::quad, world, r.center, Vec3(size.x, 1.f, size.z), colour); break;
    case MeshShape::capsule: {
      // Round ends as deep as the narrower width allows, on a cylinder of what is left.
      const float endDepth = std::min(std::min(size.x, size.z), size.y);
      const float shaft = size.y - endDepth;
      const Vec3 end(size.x, endDepth, size.z);
      const Vec3 up(0.f, shaft * 0.5f, 0.f);
      put(out, Primitive::cylinder, world, r.center, Vec3(size.x, shaft, size.z), colour);
      put(out, Primitive::sphere, world, r.center + up, end, colour);
      put(out, Primitive::sphere, world, r.center - up, end, colour);
      break;
    }
  }
}

}  // namespace

size_t DrawList::size() const {
  size_t n = 0;
  for (const auto& s : shapes) n += s.size();
  return n;
}

void DrawList::clear() {
  for (auto& s : shapes) s.clear();
}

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

void SceneView::collect(const Engine& engine, DrawList& out) const {
  out.clear();
  for (SceneObject* o : engine.allObjects())
    if (!o->parent()) visit(*o, out);
}

void SceneView::visit(const SceneObject& o, DrawList& out) const {
  if (o.destroyed() || !o.activeInHierarchy()) return;
  std::optional<Mat4> world;
  for (const auto& c : o.components())
    if (auto* r = dynamic_cast<const MeshRenderer*>(c.get()); r && r->enabled()) {
      if (!world) world = o.localToWorld();
      add(*r, *world, out);
    }
  for (const SceneObject* c : o.children()) visit(*c, out);
}

}  // namespace sf
