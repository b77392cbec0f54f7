/*
 * Turns the engine's scene into plain data to draw: a camera, a light and lists of unit shapes
 * with their matrices and colours. A pass walks the object tree from its roots; each enabled mesh
 * renderer becomes one shape or the parts of a model, and those shapes all go through put(), which
 * picks their list. The pass number, clock and quality level are set before the walk and shared by
 * it. Stride and action state is kept per animator between passes, while the camera and light are
 * worked out afresh at each call.
 */
#include "platform/render/scene_view.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "platform/engine/engine.h"
#include "platform/nav/nav_world.h"
#include "platform/render/mesh.h"
#include "platform/render/model.h"
#include "platform/render/particles.h"
#include "platform/services/animator.h"
#include "platform/services/device.h"
#include "platform/services/particles.h"
#include "platform/services/follow_camera.h"

namespace sf {
namespace {

constexpr float kThinnest = 1e-6f;  // metres; a shape thinner than this shows nothing
constexpr float kTau = 6.28318530718f;

bool finite(const Mat4& m) {
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r)
      if (!std::isfinite(m[c][r])) return false;
  return true;
}

// How a shape is worn: its material's colour and surface, and whether it casts a shadow.
struct Wear {
  Vec4 colour{1.f};
  Vec4 surface{0.f};
  bool cast = true;
};

// A null material leaves the defaults: opaque white with a zero surface.
Wear wearOf(const Material* m, bool cast) {
  Wear w;
  w.cast = cast;
  if (m) {
    w.colour = m->color;
    w.surface = Vec4(std::max(m->tiles, 0.f), std::clamp(m->gloss, 0.f, 1.f), m->unlit ? 1.f : 0.f, 0.f);
  }
  return w;
}

void put(DrawList& out, Primitive p, const Mat4& frame, Vec3 offset, Vec3 size, const Wear& w) {
  // Callers rely on this to drop empty pieces, such as the shaft of a capsule no taller than it is
  // wide.
  if (std::min({size.x, size.y, size.z}) < kThinnest) return;
  // The scale is applied first, so `offset` is measured in the frame's units and not in multiples
  // of `size`.
  const Mat4 m = glm::scale(glm::translate(frame, offset), size);
  if (!finite(m)) return;
  const DrawInstance d{m, w.colour, w.surface};
  // Any alpha below 1 goes to the blended list, where the cast flag no longer counts.
  if (w.colour.a < 1.f)
    out.transparent.push_back({p, d});
  else
    (w.cast ? out.shapes : out.receivers)[size_t(p)].push_back(d);
}

// One shape centred on `frame`'s origin, along its axes.
void addShape(DrawList& out, MeshShape shape, const Mat4& frame, Vec3 sizeIn, const Wear& w) {
  // A mirrored size would turn the shape inside out.
  const Vec3 size = glm::abs(sizeIn);
  switch (shape) {
    case MeshShape::box: put(out, Primitive::box, frame, Vec3(0.f), size, w); break;
    case MeshShape::cylinder: put(out, Primitive::cylinder, frame, Vec3(0.f), size, w); break;
    case MeshShape::sphere: put(out, Primitive::sphere, frame, Vec3(0.f), size, w); break;
    case MeshShape::cone: put(out, Primitive::cone, frame, Vec3(0.f), size, w); break;
    case MeshShape::wedge: put(out, Primitive::wedge, frame, Vec3(0.f), size, w); break;
    // The height is set to 1 because a flat quad with y = 0 would otherwise be dropped by put() as
    // too thin.
    case MeshShape::quad: put(out, Primitive::quad, frame, Vec3(0.f), Vec3(size.x, 1.f, size.z), w); break;
    case MeshShape::capsule: {
      // Round ends as deep as the narrower width allows, on a cylinder of what is left.
      const float endDepth = std::min(std::min(size.x, size.z), size.y);
      // A size of (1, 2, 1) gives ends 1 deep and a shaft of 1; the ends sit at +0.5 and -0.5 and
      // reach +1 and -1, the full height of 2.
      const float shaft = size.y - endDepth;
      const Vec3 end(size.x, endDepth, size.z);
      const Vec3 up(0.f, shaft * 0.5f, 0.f);
      put(out, Primitive::cylinder, frame, Vec3(0.f), Vec3(size.x, shaft, size.z), w);
      put(out, Primitive::sphere, frame, up, end, w);
      put(out, Primitive::sphere, frame, -up, end, w);
      break;
    }
  }
}

Mat4 turn(const Vec3& degrees) { return glm::mat4_cast(fromEuler(degrees)); }

// Both halves of the id go into the key, so a slot with another `gen` gets its own entry in
// `moving_`. The slot is widened before the shift to keep its bits.
uint64_t keyOf(const Animator& a) {
  const LifeId id = a.lifeId();
  return uint64_t(id.slot) << 32 | id.gen;
}

}  // namespace

// The first variant that matches the material and has a model wins. The result may be null, and
// visit() then draws the renderer's plain shape.
const Model* MeshRenderer::modelNow() const {
  for (const ModelVariant& v : variants)
    if (v.material == material && v.model) return v.model;
  return model;
}

size_t DrawList::size() const {
  size_t n = transparent.size();
  for (const auto& s : shapes) n += s.size();
  for (const auto& s : receivers) n += s.size();
  return n;
}

void DrawList::clear() {
  for (auto& s : shapes) s.clear();
  for (auto& s : receivers) s.clear();
  transparent.clear();
}

// The result points into `shapes`, so it holds only while that vector lives and is not changed.
std::vector<const SeeThrough*> farToNear(const std::vector<SeeThrough>& shapes, const Vec3& eye) {
  std::vector<std::pair<float, const SeeThrough*>> by;
  by.reserve(shapes.size());
  for (const SeeThrough& s : shapes) by.emplace_back(glm::length(Vec3(s.instance.model[3]) - eye), &s);
  // Shapes at equal distance keep their list order, so their blending does not depend on how the
  // sort breaks ties.
  std::stable_sort(by.begin(), by.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<const SeeThrough*> out;
  out.reserve(by.size());
  for (const auto& [d, s] : by) out.push_back(s);
  return out;
}

ViewVolume::ViewVolume(const Mat4& m) {
  // The rows of the matrix: a point is inside when -w <= x, y, z <= w in clip space.
  const Vec4 x(m[0][0], m[1][0], m[2][0], m[3][0]), y(m[0][1], m[1][1], m[2][1], m[3][1]);
  const Vec4 z(m[0][2], m[1][2], m[2][2], m[3][2]), w(m[0][3], m[1][3], m[2][3], m[3][3]);
  const Vec4 raw[6] = {w + x, w - x, w + y, w - y, w + z, w - z};
  for (int i = 0; i < 6; ++i) {
    const float n = glm::length(Vec3(raw[i]));
    // Dividing by the normal's length turns the plane test into a distance that seesSphere() can
    // compare with a radius.
    planes_[i] = n > 0.f ? raw[i] / n : Vec4(0.f, 0.f, 0.f, 1.f);  // a degenerate plane hides nothing
  }
}

// Errs towards drawing: a sphere near a corner of the view can pass all six planes and still be
// outside.
bool ViewVolume::seesSphere(const Vec3& c, float r) const {
  if (!std::isfinite(r)) return true;
  for (const Vec4& p : planes_)
    if (glm::dot(Vec3(p), c) + p.w < -r) return false;
  return true;
}

// The unit cube's corners lie within half the sum of the edge vectors from its centre.
bool ViewVolume::sees(const Mat4& m) const {
  // An unscaled cube gets 1.5 where its half diagonal is about 0.87; the looser bound also holds
  // for sheared and flattened matrices.
  const float r = 0.5f * (glm::length(Vec3(m[0])) + glm::length(Vec3(m[1])) + glm::length(Vec3(m[2])));
  return seesSphere(Vec3(m[3]), r);
}

// With a least horizontal angle of 60 and an aspect of 0.5, tan(30) / 0.5 = 1.155 gives about 98
// degrees, which replaces a vertical 50. The cap of 120 comes last, so a very narrow view may
// still show less than the minimum.
float CameraView::verticalFov(float aspect) const {
  float v = fovDegrees;
  if (minHorizontalFov > 0 && aspect > 0)
    v = std::max(v, glm::degrees(2.f * portable::atan(portable::tan(glm::radians(minHorizontalFov) * 0.5f) / aspect)));
  return std::clamp(v, 1.f, 120.f);
}

Mat4 CameraView::viewProjection(float aspect) const {
  // Written as a negation so that a NaN aspect is caught too.
  if (!(aspect > 0)) aspect = 1.f;
  // The game's space has z forward; the view looks down -z, so the camera's z is flipped.
  const Mat4 camWorld = glm::translate(Mat4(1.f), position) * glm::mat4_cast(rotation);
  const Mat4 view = glm::scale(Mat4(1.f), Vec3(1.f, 1.f, -1.f)) * glm::inverse(camWorld);
  constexpr float kNear = 0.1f, kFar = 400.f;
  // The arrow at the screen's edge works from this too: the simulation's own math.
  const float half = portable::tan(glm::radians(verticalFov(aspect)) * 0.5f);
  const float h = kNear * half, w = h * aspect;
  // With `belowMiddle` 0.5 and no lens shift, the window runs from -0.5h to 1.5h, so the forward
  // axis shows half of the half-height below the middle.
  const float shift = kNear * (std::clamp(lensShift, -10.f, 10.f) - std::clamp(belowMiddle, -0.9f, 0.9f) * half);
  return glm::frustum(-w, w, -h - shift, h - shift, kNear, kFar) * view;
}

CameraView SceneView::camera(const Engine& engine) const {
  CameraView v;
  if (CameraBrain* brain = CameraBrain::live(engine)) {
    v.position = brain->object().position();
    v.rotation = brain->object().rotation();
    v.fovDegrees = std::clamp(brain->fieldOfView, 1.f, 120.f);
    v.minHorizontalFov = std::clamp(brain->minHorizontalFieldOfView, 0.f, 120.f);
    v.lensShift = brain->lensShift();
    v.belowMiddle = brain->targetBelowMiddle();
    v.fromScene = true;
    return v;
  }
  if (FollowCamera* cam = FollowCamera::live(engine)) {
    v.position = cam->object().position();
    v.rotation = cam->object().rotation();
    v.belowMiddle = cam->targetBelowMiddle;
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
      // The first floor replaces the default 20 by 20 area; later ones only widen it.
      lo = any ? glm::min(lo, c - h) : c - h;
      hi = any ? glm::max(hi, c + h) : c + h;
      any = true;
    }
  }
  const Vec3 centre = (lo + hi) * 0.5f;
  // The default area gives 20, which puts the eye 15 up and 17 back. The minimum of 4 keeps the
  // eye apart from the centre, so there is a direction to look in.
  const float extent = std::max({hi.x - lo.x, hi.z - lo.z, 4.f});
  v.position = centre + Vec3(0.f, extent * 0.75f, -extent * 0.85f);
  v.rotation = lookRotation(centre - v.position);
  return v;
}

LightView SceneView::light(const Engine& engine) const {
  LightView l;
  for (SceneObject* o : engine.allObjects()) {
    if (o->destroyed() || !o->activeInHierarchy()) continue;
    const Light* s = o->get<Light>();
    if (!s || !s->enabled()) continue;
    const Vec3 along = o->forward();
    if (glm::length(along) < 1e-6f) continue;
    l.towardsLight = -glm::normalize(along);
    l.colour = glm::max(s->color, Vec3(0.f)) * std::max(s->intensity, 0.f);
    l.skyAmbient = glm::max(s->skyAmbient, Vec3(0.f));
    l.groundAmbient = glm::max(s->groundAmbient, Vec3(0.f));
    // Decided from the raw distance, since the clamp below lifts 0 to 1.
    l.shadows = s->shadows && s->shadowDistance > 0.f;
    l.shadowStrength = std::clamp(s->shadowStrength, 0.f, 1.f);
    l.shadowDistance = std::clamp(s->shadowDistance, 1.f, 500.f);
    l.fromScene = true;
    // The first usable light in the engine's order wins; the others are ignored.
    break;
  }
  return l;
}

void SceneView::collect(const Engine& engine, DrawList& out) {
  out.clear();
  const double now = engine.now();
  // A clock that went back gives a step of 0, and a long pause at most a quarter second of stride.
  dt_ = float(std::clamp(now - now_, 0.0, 0.25));
  now_ = now;
  // Raised before the walk: new entries have `seen` 0, so they never look already handled in this
  // pass.
  ++pass_;
  const QualityLevels* q = engine.service<QualityLevels>();
  quality_ = q ? q->level() : 2;
  for (SceneObject* o : engine.allObjects())
    if (!o->parent()) visit(*o, out);
  // Characters gone for good are forgotten.
  if (pass_ % 600 == 0)
    std::erase_if(moving_, [this](const auto& kv) { return pass_ - kv.second.seen > 600; });
}

void SceneView::visit(const SceneObject& o, DrawList& out) {
  // Returning here skips the whole subtree, children included.
  if (o.destroyed() || !o.activeInHierarchy()) return;
  std::optional<Mat4> world;
  for (const auto& c : o.components()) {
    if (auto* r = dynamic_cast<const MeshRenderer*>(c.get()); r && r->enabled()) {
      if (!world) world = o.localToWorld();
      if (const Model* m = r->modelNow())
        addModel(*r, *m, *world, out);
      else
        addShape(out, r->shape, glm::translate(*world, r->center), r->size, wearOf(r->material, r->castShadows));
    } else if (auto* p = dynamic_cast<const ParticleRenderer*>(c.get()); p && p->enabled()) {
      if (const ParticleEffect* fx = o.get<ParticleEffect>()) addParticles(*p, *fx, quality_, out);
    }
  }
  for (const SceneObject* c : o.children()) visit(*c, out);
}

void SceneView::addModel(const MeshRenderer& r, const Model& m, const Mat4& world, DrawList& out) {
  Mat4 base = world;
  // Only a stretched model takes the renderer's centre and size; any other sits at the object's
  // origin in its own units.
  if (m.stretch) base = glm::scale(glm::translate(world, r.center), glm::abs(r.size));

  // The character's animation parameters move its parts; without an animator they stand still.
  const Animator* anim = r.object().getInParent<Animator>();
  float walk = 0.f, stride = 0.f, action = 0.f;
  if (anim) {
    Moving& mv = moving_[keyOf(*anim)];
    if (!m.walkParameter.empty() && m.walkFull > 0)
      walk = std::clamp(anim->getFloat(m.walkParameter) / m.walkFull, 0.f, 1.f);
    // Renderers under one animator share this entry, so only the first one reached in a pass
    // advances it; otherwise the stride would run once per renderer.
    if (mv.seen != pass_) {
      mv.seen = pass_;
      // A standing character keeps its phase. Slow walking counts as at least 0.35, so with 2
      // strides per second and a step of 0.1 s, a walk of 0.1 adds 0.07.
      if (walk > 0.02f) mv.phase = std::fmod(mv.phase + dt_ * std::max(m.stridesPerSecond, 0.f) * std::max(walk, 0.35f), 1.f);
      if (!m.actionTrigger.empty()) {
        const int fired = anim->triggerCount(m.actionTrigger);
        if (fired > mv.actions) mv.actionAt = now_;
        mv.actions = fired;
      }
    }
    stride = mv.phase;
    if (!m.actionTrigger.empty() && m.actionTime > 0) {
      const double t = (now_ - mv.actionAt) / double(m.actionTime);
      // Half a sine wave: 0 at the start, 1 halfway, 0 at the end, so parts leave and rejoin their
      // rest position smoothly.
      if (t >= 0 && t <= 1) action = float(std::sin(t * 3.14159265358979));
    }
  }
  // The absolute sine rises twice per stride.
  if (m.bob != 0.f && walk > 0.f) base = glm::translate(base, Vec3(0.f, m.bob * walk * std::fabs(std::sin(kTau * stride)), 0.f));

  for (const ModelPart& p : m.parts) {
    Vec3 moveBy(0.f), shift(0.f);
    const ModelPose* pose = nullptr;
    if (anim)
      for (const ModelPose& q : p.poses)
        if (anim->getBool(q.flag)) {
          // The first pose whose flag is set wins and replaces the walking swing; the action is
          // still added on top.
          pose = &q;
          break;
        }
    if (pose) {
      moveBy = pose->rotation;
      shift = pose->offset;
    } else if (walk > 0.f) {
      // Parts whose `swingPhase` differs by 0.5 swing oppositely: at stride 0.25, phases 0 and 0.5
      // give +1 and -1 times the swing.
      moveBy = p.swing * (walk * std::sin(kTau * (stride + p.swingPhase)));
    }
    moveBy += p.action * action;
    Mat4 frame = base;
    if (shift != Vec3(0.f)) frame = glm::translate(frame, shift);
    // Turns about the pivot, given in the model's space, so this must come before the move to the
    // part's centre. The part's own rotation follows that move and turns it in place.
    if (moveBy != Vec3(0.f)) frame = glm::translate(glm::translate(frame, p.pivot) * turn(moveBy), -p.pivot);
    frame = glm::translate(frame, p.center);
    if (p.rotation != Vec3(0.f)) frame = frame * turn(p.rotation);
    const Material* mat = p.material ? p.material : r.material;
    addShape(out, p.shape, frame, p.size, wearOf(mat, r.castShadows && p.castShadows));
  }
}

}  // namespace sf
