/*
 * Keeps the tree of scene objects with their transforms and activation, and passes what components
 * ask for on to the engine's lists of routines, scheduled calls and hook walks. A change of local
 * pose, scale or parent stamps a new version on the whole subtree; world values are worked out
 * again when next read under a new version. Activation also runs down the tree, with liven and
 * unliven called for components whose state changes. Component requests go through object_, so
 * schedule, atFrameEnd and their like need an attached component.
 */
#include "platform/engine/object.h"

#include <algorithm>
#include <atomic>

#include "platform/engine/engine.h"
#include "platform/engine/log.h"

namespace sf {

namespace {
// One clock for all objects, so a version is not handed out twice. The first move gets 2, apart
// from the 1 an object starts with and the 0 of a cache not yet filled.
std::atomic<uint64_t> g_transformClock{1};
}  // namespace

// ---------------------------------------------------------------- Component

Component::~Component() {
  if (object_) object_->engine().forgetComponent(this);
}

// Called from the base versions of the hooks. The step count and the walks are settled while
// hooks_ still has the bit, since both look at it; clearing it first would leave them unchanged.
// The object's mask is then rebuilt as the union over its components, because another one may
// still want the hook.
void Component::leaveHook(Hook h) {
  if ((h & kPhysicsStepHook) && hasHook(kPhysicsStepHook) && frameSlot_ >= 0 && object_)
    --object_->engine().stepHooked_;
  if (object_ && frameSlot_ >= 0) object_->engine().leaveHookWalks(this, uint8_t(h & hooks_));
  hooks_ &= uint8_t(~h);
  if (object_) {
    uint8_t all = 0;
    for (auto& c : object_->components_) all |= c->hooks_;
    object_->hooks_ = all;
  }
  if ((hooks_ & kFrameHooks) || !frameHooks_) return;
  frameHooks_ = false;
  if (object_) object_->engine().leaveFrameList(this);
}

// Before creation only the flag is recorded; refreshActive and the engine work from it later. The
// live_ checks keep a component from being livened or unlivened twice.
void Component::setEnabled(bool on) {
  if (enabled_ == on) return;
  enabled_ = on;
  if (!object_ || !created_) return;
  Engine& e = object_->engine();
  if (on && object_->activeInHierarchy() && !live_)
    e.liven(this);
  else if (!on && live_)
    e.unliven(this);
}

void Component::startRoutine(Routine r) {
  // From here the handle is ours: it must be either destroyed or handed to the engine, or the
  // routine's frame leaks.
  Routine::Handle h = r.release();
  if (!h) return;
  if (!live_) {
    Log::errorf("routine not started: {} on \"{}\" is not active", typeName(), object_ ? object_->name : "");
    h.destroy();
    return;
  }
  object_->engine().suspendRoutine(h, this);
}

void Component::stopAllRoutines() {
  if (object_) object_->engine().killRoutines(this);
}

int Component::runningRoutines() const {
  if (!object_) return 0;
  int n = 0;
  for (auto& r : object_->engine().routines_)
    if (r.owner == this && r.handle) ++n;
  return n;
}

void Component::schedule(const std::string& name, double delay, std::function<void()> fn) {
  Engine& e = object_->engine();
  // A negative delay counts as zero. Names need not be unique: a second call under the same name
  // adds another entry, and cancelling by name removes them all.
  e.scheduled_.push_back({this, name, e.now() + std::max(0.0, delay), ++e.scheduleSeq_, std::move(fn)});
}

void Component::atFrameEnd(std::function<void()> fn) {
  Engine& e = object_->engine();
  if (!e.inFrame_) {
    fn();
    return;
  }
  e.frameEnd_.push_back({this, std::move(fn)});
}

bool Component::isScheduled(std::string_view name) const {
  for (auto& s : object_->engine().scheduled_)
    if (s.owner == this && s.name == name) return true;
  return false;
}

bool Component::isScheduled() const {
  for (auto& s : object_->engine().scheduled_)
    if (s.owner == this) return true;
  return false;
}

void Component::cancelScheduled(std::string_view name) {
  auto& v = object_->engine().scheduled_;
  v.erase(std::remove_if(v.begin(), v.end(), [&](auto& s) { return s.owner == this && s.name == name; }), v.end());
}

void Component::cancelScheduled() {
  auto& v = object_->engine().scheduled_;
  v.erase(std::remove_if(v.begin(), v.end(), [&](auto& s) { return s.owner == this; }), v.end());
}

// ---------------------------------------------------------------- SceneObject

SceneObject::SceneObject(Engine& engine, std::string n)
    : name(std::move(n)), engine_(&engine), id_(engine.nextObjectId()) {}

SceneObject::~SceneObject() {
  // Components go first, while the object is still whole.
  while (!components_.empty()) components_.pop_back();
}

void SceneObject::moved() { stamp(g_transformClock.fetch_add(1) + 1); }

// The subtree shares one version, and children are stamped even though their local values stand,
// since their world values depend on this object. Physics only queues the colliders here and reads
// their new bounds later.
void SceneObject::stamp(uint64_t v) {
  version_ = v;
  if (physicsColliders_ > 0) engine_->physics().moved(*this);
  for (SceneObject* k : children_) k->stamp(v);
}

bool SceneObject::isAncestorOf(const SceneObject* o) const {
  for (; o; o = o->parent_)
    if (o == this) return true;
  return false;
}

SceneObject* SceneObject::findChild(std::string_view n) const {
  for (auto* c : children_)
    if (c->name == n) return c;
  return nullptr;
}

void SceneObject::setParent(SceneObject* p, bool keepWorld) {
  if (p == parent_) return;
  SF_FAIL_IF(p && isAncestorOf(p), "cannot parent \"{}\" under its own descendant \"{}\"", name, p->name);
  // World values must be read before parent_ changes, as they are worked out through the old
  // parent.
  const Vec3 wp = position();
  const Quat wr = rotation();
  const Vec3 ws = lossyScale();
  if (parent_) {
    auto& sib = parent_->children_;
    sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
  }
  parent_ = p;
  if (p) p->children_.push_back(this);
  if (keepWorld) {
    setPosition(wp);
    setRotation(wr);
    const Vec3 ps = p ? p->lossyScale() : Vec3(1.f);
    // World scale is a product per axis, so the local one is a quotient: world 2 under a parent of
    // 4 gives 0.5. On an axis where the parent is 0 the world value is taken as it is.
    localScale_ = Vec3(ps.x != 0 ? ws.x / ps.x : ws.x, ps.y != 0 ? ws.y / ps.y : ws.y, ps.z != 0 ? ws.z / ps.z : ws.z);
  }
  // Needed even if no local value changed, because a new parent alone alters the world values.
  moved();
  const bool running = keep_ || (scene_ && scene_->running());
  if (running && !destroyed_) refreshActive(p ? p->activeInHierarchy_ : true);
}

void SceneObject::setActive(bool on) {
  // The wish is recorded even while the scene is not running; the hierarchy flag follows only in a
  // running scene or on a kept object.
  activeSelf_ = on;
  const bool running = keep_ || (scene_ && scene_->running());
  if (!running || destroyed_) return;
  refreshActive(parent_ ? parent_->activeInHierarchy_ : true);
}

// An object whose effective state does not change ends the descent, since its children see the
// same parent state as before. Hooks may add components or switch the object again midway, so the
// loops go by index and check the flag each round.
void SceneObject::refreshActive(bool parentActive) {
  const bool now = parentActive && activeSelf_ && !destroyed_;
  if (now == activeInHierarchy_) return;
  activeInHierarchy_ = now;
  if (now) {
    for (size_t i = 0; i < components_.size() && activeInHierarchy_; ++i) {
      Component* c = components_[i].get();
      if (c->created_ && c->enabled_ && !c->live_) engine_->liven(c);
    }
  } else {
    // Colliders leave first, so that every behaviour here still hears about its contacts ending.
    for (size_t i = 0; i < components_.size(); ++i)
      if (auto* col = dynamic_cast<Collider*>(components_[i].get()); col && col->live_) engine_->physics().remove(col);
    for (size_t i = 0; i < components_.size() && !activeInHierarchy_; ++i) {
      Component* c = components_[i].get();
      if (c->live_) engine_->unliven(c);
    }
  }
  // A copy, because hooks may reparent children while this runs; one that has left is skipped.
  const std::vector<SceneObject*> kids = children_;
  for (SceneObject* k : kids)
    if (k->parent_ == this) k->refreshActive(activeInHierarchy_);
}

void SceneObject::collectSubtree(std::vector<SceneObject*>& out) {
  out.push_back(this);
  for (auto* c : children_) c->collectSubtree(out);
}

void SceneObject::keepAcrossLoads() {
  if (keep_) return;
  // Leaving the parent first makes this a root, so the kept subtree does not hang from an object
  // that goes with its scene.
  if (parent_) setParent(nullptr, true);
  std::vector<SceneObject*> sub;
  collectSubtree(sub);
  for (SceneObject* o : sub) {
    o->keep_ = true;
    if (o->scene_) {
      // Ownership passes from the scene to kept_; without the push the object would die with the
      // local pointer.
      auto up = o->scene_->release(o);
      o->scene_ = nullptr;
      if (up) engine_->kept_.push_back(std::move(up));
    }
  }
}

void SceneObject::attach(std::unique_ptr<Component> c) {
  Component* raw = c.get();
  raw->object_ = this;
  hooks_ |= raw->hooks_;
  components_.push_back(std::move(c));
  engine_->componentAttached(raw);
}

// Transform ------------------------------------------------------------------

Vec3 SceneObject::position() const {
  // Filling the cache also fills the rotation-free chain of nothing else: position, rotation and
  // scale each remember their own version, so reading one does not mark the others as current.
  if (worldPosAt_ != version_) {
    worldPos_ = parent_ ? parent_->transformPoint(localPos_) : localPos_;
    worldPosAt_ = version_;
  }
  return worldPos_;
}

Quat SceneObject::rotation() const {
  if (worldRotAt_ != version_) {
    worldRot_ = parent_ ? parent_->rotation() * localRot_ : localRot_;
    worldRotAt_ = version_;
  }
  return worldRot_;
}

Vec3 SceneObject::lossyScale() const {
  if (worldScaleAt_ != version_) {
    worldScale_ = parent_ ? parent_->lossyScale() * localScale_ : localScale_;
    worldScaleAt_ = version_;
  }
  return worldScale_;
}

Vec3 SceneObject::euler() const { return toEuler(rotation()); }
Vec3 SceneObject::localEuler() const { return toEuler(localRot_); }
void SceneObject::setLocalEuler(const Vec3& d) { setLocalRotation(fromEuler(d)); }
void SceneObject::setEuler(const Vec3& d) { setRotation(fromEuler(d)); }

void SceneObject::place(const Vec3& pos, const Quat& rot) {
  // Callers pass the local value they are not changing, so one test covers position and rotation
  // together.
  if (sameBits(pos, localPos_) && sameBits(rot, localRot_)) return;
  localPos_ = pos;
  localRot_ = rot;
  moved();
}

void SceneObject::setLocalPosition(const Vec3& p) { place(p, localRot_); }
void SceneObject::setLocalRotation(const Quat& r) { place(localPos_, glm::normalize(r)); }

void SceneObject::setLocalScale(const Vec3& s) {
  if (sameBits(s, localScale_)) return;
  localScale_ = s;
  moved();
}

void SceneObject::setPosition(const Vec3& world) {
  place(parent_ ? parent_->inverseTransformPoint(world) : world, localRot_);
}

void SceneObject::setRotation(const Quat& world) {
  // World is parent * local, so the parent's inverse goes on the left: a parent yawed 90 degrees
  // and a world yaw of 120 leave a local yaw of 30.
  place(localPos_, glm::normalize(parent_ ? glm::inverse(parent_->rotation()) * world : world));
}

void SceneObject::setPose(const Vec3& worldPosition, const Quat& worldRotation) {
  place(parent_ ? parent_->inverseTransformPoint(worldPosition) : worldPosition,
        glm::normalize(parent_ ? glm::inverse(parent_->rotation()) * worldRotation : worldRotation));
}

Vec3 SceneObject::forward() const { return rotation() * kForward; }
Vec3 SceneObject::right() const { return rotation() * kRight; }
Vec3 SceneObject::up() const { return rotation() * kUp; }

// A target at the object's own position gives the identity rotation, through lookRotation.
void SceneObject::lookAt(const Vec3& target, const Vec3& upv) { setRotation(lookRotation(target - position(), upv)); }

Mat4 SceneObject::localToWorld() const {
  Mat4 m = glm::translate(Mat4(1.f), localPos_) * glm::mat4_cast(localRot_) * glm::scale(Mat4(1.f), localScale_);
  return parent_ ? parent_->localToWorld() * m : m;
}

Vec3 SceneObject::transformPoint(const Vec3& p) const {
  const Vec3 local = localPos_ + localRot_ * (localScale_ * p);
  return parent_ ? parent_->transformPoint(local) : local;
}

// Undoes transformPoint from the root down, and in each object takes off position, then rotation,
// then scale. With position 10 and scale 2, unrotated, a world 14 becomes 2. An axis scaled to 0
// cannot be undone and gives 0.
Vec3 SceneObject::inverseTransformPoint(const Vec3& world) const {
  const Vec3 inParent = parent_ ? parent_->inverseTransformPoint(world) : world;
  const Vec3 unrot = glm::inverse(localRot_) * (inParent - localPos_);
  return Vec3(localScale_.x != 0 ? unrot.x / localScale_.x : 0.f, localScale_.y != 0 ? unrot.y / localScale_.y : 0.f,
              localScale_.z != 0 ? unrot.z / localScale_.z : 0.f);
}

}  // namespace sf
