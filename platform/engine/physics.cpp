#include "platform/engine/physics.h"

// Index
//   shapes         world shapes of boxes, spheres and capsules, their bounds and overlap tests
//   cells          the broad phase's ground cells in Z order
//   Collider       its cached world volume and bounds
//   PhysicsWorld   buckets, moved colliders, pairs, one step's enter, stay and leave

#include <algorithm>
#include <bit>
#include <cmath>

#include "platform/engine/engine.h"

namespace sf {

namespace {

using WorldShape = WorldVolume;
// Compared bit for bit: no padding may hide in it.
static_assert(sizeof(WorldVolume) == sizeof(ColliderShape) + 7 * sizeof(Vec3) + sizeof(float));

WorldShape worldShape(const Collider& col) {
  const SceneObject& o = col.object();
  const Vec3 sc = glm::abs(o.lossyScale());
  WorldShape w;
  w.shape = col.shape;
  w.c = o.transformPoint(col.center);
  switch (col.shape) {
    case ColliderShape::box: {
      const Quat rot = o.rotation();
      w.axis[0] = rot * kRight;
      w.axis[1] = rot * kUp;
      w.axis[2] = rot * kForward;
      w.half = glm::abs(col.size) * 0.5f * sc;
      break;
    }
    case ColliderShape::sphere:
      w.r = col.radius * std::max({sc.x, sc.y, sc.z});
      break;
    case ColliderShape::capsule: {
      const int ax = std::clamp(col.axis, 0, 2);
      Vec3 dir(0.f);
      dir[ax] = 1.f;
      float other = 0;
      for (int i = 0; i < 3; ++i)
        if (i != ax) other = std::max(other, sc[i]);
      w.r = col.radius * other;
      const float halfLen = std::max(0.f, col.height * sc[ax] * 0.5f - w.r);
      const Vec3 d = glm::normalize(o.rotation() * dir) * halfLen;
      w.p0 = w.c - d;
      w.p1 = w.c + d;
      break;
    }
  }
  return w;
}

Aabb boundsOf(const WorldShape& w) {
  switch (w.shape) {
    case ColliderShape::box: {
      Vec3 e(0.f);
      for (int i = 0; i < 3; ++i) e += glm::abs(w.axis[i]) * w.half[i];
      return {w.c - e, w.c + e};
    }
    case ColliderShape::sphere:
      return {w.c - Vec3(w.r), w.c + Vec3(w.r)};
    case ColliderShape::capsule:
      return {glm::min(w.p0, w.p1) - Vec3(w.r), glm::max(w.p0, w.p1) + Vec3(w.r)};
  }
  return {};
}

Vec3 closestOnBox(const WorldShape& b, const Vec3& p) {
  const Vec3 d = p - b.c;
  Vec3 q = b.c;
  for (int i = 0; i < 3; ++i) {
    const float t = std::clamp(glm::dot(d, b.axis[i]), -b.half[i], b.half[i]);
    q += b.axis[i] * t;
  }
  return q;
}

float dist2PointBox(const WorldShape& b, const Vec3& p) {
  const Vec3 q = closestOnBox(b, p);
  return glm::dot(p - q, p - q);
}

Vec3 closestOnSegment(const Vec3& a, const Vec3& b, const Vec3& p) {
  const Vec3 ab = b - a;
  const float l2 = glm::dot(ab, ab);
  if (l2 < 1e-12f) return a;
  return a + ab * std::clamp(glm::dot(p - a, ab) / l2, 0.f, 1.f);
}

float dist2SegSeg(const Vec3& p1, const Vec3& q1, const Vec3& p2, const Vec3& q2) {
  const Vec3 d1 = q1 - p1, d2 = q2 - p2, r = p1 - p2;
  const float a = glm::dot(d1, d1), e = glm::dot(d2, d2), f = glm::dot(d2, r);
  float s, t;
  if (a <= 1e-12f && e <= 1e-12f) return glm::dot(r, r);
  if (a <= 1e-12f) {
    s = 0;
    t = std::clamp(f / e, 0.f, 1.f);
  } else {
    const float c = glm::dot(d1, r);
    if (e <= 1e-12f) {
      t = 0;
      s = std::clamp(-c / a, 0.f, 1.f);
    } else {
      const float b = glm::dot(d1, d2), den = a * e - b * b;
      s = den != 0 ? std::clamp((b * f - c * e) / den, 0.f, 1.f) : 0.f;
      t = (b * s + f) / e;
      if (t < 0) {
        t = 0;
        s = std::clamp(-c / a, 0.f, 1.f);
      } else if (t > 1) {
        t = 1;
        s = std::clamp((b - c) / a, 0.f, 1.f);
      }
    }
  }
  const Vec3 c1 = p1 + d1 * s, c2 = p2 + d2 * t;
  return glm::dot(c1 - c2, c1 - c2);
}

// Whether the segment comes within `r` of the box. In the box's frame the squared distance
// along the segment is a sum of one piecewise quadratic per axis, each bending where the
// segment crosses a face plane: between those crossings it is one quadratic, whose least is
// found exactly.
bool segBoxWithin(const WorldShape& b, const Vec3& p0, const Vec3& p1, float r) {
  const float r2 = r * r;
  float a[3], d[3];
  const Vec3 rel = p0 - b.c, dir = p1 - p0;
  for (int i = 0; i < 3; ++i) {
    a[i] = glm::dot(rel, b.axis[i]);
    d[i] = glm::dot(dir, b.axis[i]);
  }
  float cuts[8];
  int n = 0;
  cuts[n++] = 0.f;
  for (int i = 0; i < 3; ++i) {
    if (d[i] == 0.f) continue;
    for (const float face : {b.half[i], -b.half[i]}) {
      const float t = (face - a[i]) / d[i];
      if (t > 0.f && t < 1.f) cuts[n++] = t;
    }
  }
  cuts[n++] = 1.f;
  for (int k = 1; k < n; ++k)  // at most eight: put in order by hand
    for (int j = k; j > 0 && cuts[j] < cuts[j - 1]; --j) std::swap(cuts[j], cuts[j - 1]);
  for (int k = 0; k + 1 < n; ++k) {
    const float t0 = cuts[k], t1 = cuts[k + 1], mid = 0.5f * (t0 + t1);
    // f(t) = A t^2 + B t + C on this stretch: each axis outside a face adds its square.
    float A = 0, B = 0, C = 0;
    for (int i = 0; i < 3; ++i) {
      const float q = a[i] + mid * d[i];
      if (q <= b.half[i] && q >= -b.half[i]) continue;
      const float e = a[i] - (q > 0 ? b.half[i] : -b.half[i]);
      A += d[i] * d[i];
      B += 2.f * e * d[i];
      C += e * e;
    }
    const float t = A > 0 ? std::clamp(-B / (2.f * A), t0, t1) : t0;
    if (A * t * t + B * t + C <= r2) return true;
  }
  return false;
}

bool boxBox(const WorldShape& a, const WorldShape& b) {
  float R[3][3], AR[3][3];
  const Vec3 tw = b.c - a.c;
  const Vec3 t(glm::dot(tw, a.axis[0]), glm::dot(tw, a.axis[1]), glm::dot(tw, a.axis[2]));
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      R[i][j] = glm::dot(a.axis[i], b.axis[j]);
      AR[i][j] = std::abs(R[i][j]) + 1e-6f;
    }
  for (int i = 0; i < 3; ++i) {
    const float ra = a.half[i], rb = b.half[0] * AR[i][0] + b.half[1] * AR[i][1] + b.half[2] * AR[i][2];
    if (std::abs(t[i]) > ra + rb) return false;
  }
  for (int j = 0; j < 3; ++j) {
    const float ra = a.half[0] * AR[0][j] + a.half[1] * AR[1][j] + a.half[2] * AR[2][j], rb = b.half[j];
    if (std::abs(t[0] * R[0][j] + t[1] * R[1][j] + t[2] * R[2][j]) > ra + rb) return false;
  }
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      const int i1 = (i + 1) % 3, i2 = (i + 2) % 3, j1 = (j + 1) % 3, j2 = (j + 2) % 3;
      const float ra = a.half[i1] * AR[i2][j] + a.half[i2] * AR[i1][j];
      const float rb = b.half[j1] * AR[i][j2] + b.half[j2] * AR[i][j1];
      if (std::abs(t[i2] * R[i1][j] - t[i1] * R[i2][j]) > ra + rb) return false;
    }
  return true;
}

bool shapesOverlap(const WorldShape& a, const WorldShape& b) {
  using S = ColliderShape;
  if (a.shape == S::box && b.shape == S::box) return boxBox(a, b);
  if (a.shape == S::sphere && b.shape == S::sphere) return glm::dot(a.c - b.c, a.c - b.c) <= (a.r + b.r) * (a.r + b.r);
  if (a.shape == S::sphere && b.shape == S::box) return dist2PointBox(b, a.c) <= a.r * a.r;
  if (a.shape == S::box && b.shape == S::sphere) return dist2PointBox(a, b.c) <= b.r * b.r;
  if (a.shape == S::capsule && b.shape == S::capsule) return dist2SegSeg(a.p0, a.p1, b.p0, b.p1) <= (a.r + b.r) * (a.r + b.r);
  if (a.shape == S::capsule && b.shape == S::sphere) {
    const Vec3 q = closestOnSegment(a.p0, a.p1, b.c);
    return glm::dot(q - b.c, q - b.c) <= (a.r + b.r) * (a.r + b.r);
  }
  if (a.shape == S::sphere && b.shape == S::capsule) return shapesOverlap(b, a);
  if (a.shape == S::capsule && b.shape == S::box) return segBoxWithin(b, a.p0, a.p1, a.r);
  return segBoxWithin(a, b.p0, b.p1, b.r);  // box, capsule
}

constexpr int kMaxCellsPerAxis = 24;

int cellOf(float v, float size) { return int(std::floor(v / size)); }

// Cells are columns on the ground plane (the height is left to the bounds test): worlds are
// floors, and a query then visits a quarter of the cells a box of cells would need.
uint32_t cellName(int x, int z) { return (uint32_t(x) << 16) ^ (uint32_t(z) & 0xFFFF); }

// The bits of v at the even places.
uint64_t spreadBits(uint32_t v) {
  uint64_t x = v;
  x = (x | (x << 16)) & 0x0000FFFF0000FFFFull;
  x = (x | (x << 8)) & 0x00FF00FF00FF00FFull;
  x = (x | (x << 4)) & 0x0F0F0F0F0F0F0F0Full;
  x = (x | (x << 2)) & 0x3333333333333333ull;
  x = (x | (x << 1)) & 0x5555555555555555ull;
  return x;
}

// Z order of a cell: neighbours on the floor are mostly neighbours in this number.
uint64_t zOrder(uint32_t x, uint32_t z) { return spreadBits(x) | (spreadBits(z) << 1); }

}  // namespace

void PhysicsWorld::deliver(Collider* self, Collider* other, int kind) {
  static constexpr Component::Hook kHook[3] = {Component::kEnterHook, Component::kStayHook, Component::kLeaveHook};
  SceneObject& o = self->object();
  if (!(o.hooks_ & kHook[kind])) return;  // none of its behaviours has this hook
  for (size_t i = 0; i < o.components().size(); ++i) {
    Component* c = o.components()[i].get();
    if (!c->isActiveAndEnabled() || !c->hasHook(kHook[kind])) continue;
    if (kind == 0)
      c->onTriggerEnter(*other);
    else if (kind == 1)
      c->onTriggerStay(*other);
    else
      c->onTriggerLeave(*other);
  }
}

// ---------------------------------------------------------------- Collider

void Collider::onActivated() { engine().physics().add(this); }
void Collider::onDeactivated() { engine().physics().remove(this); }
void Collider::onDestroyed() { engine().physics().remove(this); }

void Collider::refresh() const {
  const uint64_t v = object().transformVersion();
  if (v == boundsVersion_) return;
  const WorldVolume now = worldShape(*this);
  boundsVersion_ = v;
  if (sameBits(now, volume_)) return;  // turned about its own axis, say
  volume_ = now;
  bounds_ = boundsOf(volume_);
  ++volumeChanges_;
}

const Aabb& Collider::bounds() const {
  refresh();
  return bounds_;
}

const WorldVolume& Collider::volume() const {
  refresh();
  return volume_;
}

bool Collider::overlaps(const Collider& other) const {
  if (!bounds().overlaps(other.bounds())) return false;
  return shapesOverlap(volume(), other.volume());
}

// ---------------------------------------------------------------- PhysicsWorld

uint64_t PhysicsWorld::pairKey(const Collider* a, const Collider* b) {
  const uint32_t x = std::min(a->serial_, b->serial_), y = std::max(a->serial_, b->serial_);
  return (uint64_t(x) << 32) | y;
}

void PhysicsWorld::addEntry(Bucket& b, Entry e) {
  if (b.count < Bucket::kInline) {
    b.first[b.count++] = e;
    return;
  }
  if (b.more == Bucket::kNone) {
    if (freeSpill_.empty()) {
      b.more = uint32_t(spill_.size());
      spill_.emplace_back();
    } else {
      b.more = freeSpill_.back();
      freeSpill_.pop_back();
    }
  }
  spill_[b.more].push_back(e);
  ++b.count;
}

void PhysicsWorld::takeEntry(Bucket& b, uint32_t cell, uint32_t index) {
  // A collider with two cells in one bucket is in it twice: one entry goes each time.
  for (uint32_t k = 0; k < b.count; ++k) {
    Entry& e = entry(b, k);
    if (e.cell != cell || e.index != index) continue;
    e = entry(b, b.count - 1);
    if (--b.count >= Bucket::kInline) spill_[b.more].pop_back();
    if (b.count == Bucket::kInline && b.more != Bucket::kNone) {
      freeSpill_.push_back(b.more);
      b.more = Bucket::kNone;
    }
    return;
  }
}

// Cells near each other on the floor fall into buckets near each other (in Z order), so a
// query reads few cache lines, and queries taken in the same order read on where the last left.
PhysicsWorld::Bucket& PhysicsWorld::bucket(int x, int z) {
  return buckets_[size_t(zOrder(uint32_t(x), uint32_t(z))) & (buckets_.size() - 1)];
}

void PhysicsWorld::rehash(size_t n) {
  for (Slot& s : slots_) s.linked = false;
  buckets_.assign(n, {});
  spill_.clear();
  freeSpill_.clear();
  big_.clear();
  for (uint32_t i = 0; i < colliders_.size(); ++i) link(i);
}

void PhysicsWorld::add(Collider* c) {
  if (c->worldIndex_ >= 0) return;
  c->serial_ = ++lastSerial_;
  if (!c->isTrigger) ++solidsVersion_;
  c->worldIndex_ = int(colliders_.size());
  c->inPhysics_ = true;
  ++c->object().physicsColliders_;
  colliders_.push_back(c);
  Near n;
  n.serial = c->serial_;
  near_.push_back(n);
  trigger_.push_back(c->isTrigger);
  slots_.emplace_back();
  moved_.push_back(c);
  ++addedUnsorted_;
  // Two buckets a collider keep the buckets short (a collider is in one to four cells).
  if (colliders_.size() * 2 > buckets_.size()) rehash(std::max<size_t>(64, buckets_.size() * 2));
}

void PhysicsWorld::unlink(uint32_t i) {
  Slot& s = slots_[i];
  if (!s.linked) return;
  if (s.big) {
    big_.erase(std::remove(big_.begin(), big_.end(), i), big_.end());
  } else {
    for (int x = s.cell[0]; x <= s.cell[2]; ++x)
      for (int z = s.cell[1]; z <= s.cell[3]; ++z) takeEntry(bucket(x, z), cellName(x, z), i);
  }
  s.linked = false;
}

void PhysicsWorld::link(uint32_t i) {
  Slot& s = slots_[i];
  const Aabb& b = near_[i].box;
  const int r[4] = {cellOf(b.min.x, cellSize_), cellOf(b.min.z, cellSize_), cellOf(b.max.x, cellSize_),
                    cellOf(b.max.z, cellSize_)};
  if (s.linked && std::equal(r, r + 4, s.cell)) return;
  unlink(i);
  std::copy(r, r + 4, s.cell);
  s.big = r[2] - r[0] >= kMaxCellsPerAxis || r[3] - r[1] >= kMaxCellsPerAxis;
  if (s.big) {
    big_.push_back(i);
  } else {
    for (int x = r[0]; x <= r[2]; ++x)
      for (int z = r[1]; z <= r[3]; ++z) addEntry(bucket(x, z), {cellName(x, z), i});
  }
  s.linked = true;
}

void PhysicsWorld::moved(SceneObject& o) {
  for (auto& comp : o.components_)
    if (comp->inPhysics_) {
      auto* c = static_cast<Collider*>(comp.get());
      Slot& s = slots_[size_t(c->worldIndex_)];
      if (!s.moved) {
        s.moved = true;
        moved_.push_back(c);
      }
    }
}

void PhysicsWorld::refresh(uint32_t i) {
  Collider* c = colliders_[i];
  Slot& s = slots_[i];
  s.moved = false;
  const uint64_t v = c->object().transformVersion();
  if (v == s.version && s.linked) return;
  near_[i].box = c->bounds();
  s.version = v;
  // Moved, but into the volume it had: its pairs stand as they were.
  if (s.linked && c->volumeChanges_ == s.volumeSeen) return;
  s.volumeSeen = c->volumeChanges_;
  link(i);
  if (!s.changed) {
    s.changed = true;
    changed_.push_back(c);
  }
}

void PhysicsWorld::refreshMoved() {
  for (Collider* c : moved_) refresh(uint32_t(c->worldIndex_));
  moved_.clear();
}

void PhysicsWorld::takeOut(Collider* c) {
  if (!c->isTrigger) ++solidsVersion_;
  const uint32_t i = uint32_t(c->worldIndex_);
  const uint32_t last = uint32_t(colliders_.size() - 1);
  if (slots_[i].moved)
    if (auto it = std::find(moved_.begin(), moved_.end(), c); it != moved_.end()) moved_.erase(it);
  if (slots_[i].changed)
    if (auto it = std::find(changed_.begin(), changed_.end(), c); it != changed_.end()) changed_.erase(it);
  c->inPhysics_ = false;
  --c->object().physicsColliders_;
  unlink(i);
  if (i != last) {
    // The last collider moves into the freed place, under its new index.
    const bool wasLinked = slots_[last].linked;
    unlink(last);
    colliders_[i] = colliders_[last];
    near_[i] = near_[last];
    trigger_[i] = trigger_[last];
    slots_[i] = slots_[last];
    colliders_[i]->worldIndex_ = int(i);
    if (wasLinked) link(i);
    for (Pair& p : pairs_) {
      if (p.ia == last) p.ia = i;
      if (p.ib == last) p.ib = i;
    }
  }
  colliders_.pop_back();
  near_.pop_back();
  trigger_.pop_back();
  slots_.pop_back();
  c->worldIndex_ = -1;
}

// Neighbours on the floor become neighbours in the arrays (in Z order of their cells), so
// that queries, taken in that order too, find what they read already in the cache. Done once
// many colliders came since the last time; a few new ones do not spoil the order much.
void PhysicsWorld::sortByPlace() {
  addedUnsorted_ = 0;
  const size_t n = colliders_.size();
  std::vector<std::pair<uint64_t, uint32_t>> order(n);
  for (uint32_t i = 0; i < n; ++i) {
    const Aabb& b = near_[i].box;
    order[i] = {zOrder(uint32_t(cellOf(b.min.x, cellSize_)), uint32_t(cellOf(b.min.z, cellSize_))), i};
  }
  std::sort(order.begin(), order.end());
  std::vector<Collider*> colliders(n);
  std::vector<Near> near(n);
  std::vector<uint8_t> trigger(n);
  std::vector<Slot> slots(n);
  for (uint32_t k = 0; k < n; ++k) {
    const uint32_t i = order[k].second;
    colliders[k] = colliders_[i];
    near[k] = near_[i];
    trigger[k] = trigger_[i];
    slots[k] = slots_[i];
    colliders[k]->worldIndex_ = int(k);
  }
  colliders_.swap(colliders);
  near_.swap(near);
  trigger_.swap(trigger);
  slots_.swap(slots);
  rehash(buckets_.size());
  for (Pair& p : pairs_) {
    p.ia = uint32_t(p.a->worldIndex_);
    p.ib = uint32_t(p.b->worldIndex_);
  }
}

PhysicsWorld::Pair* PhysicsWorld::findPair(uint64_t key) {
  auto it = std::lower_bound(pairs_.begin(), pairs_.end(), key, [](const Pair& p, uint64_t k) { return p.key < k; });
  return it != pairs_.end() && it->key == key && !it->gone ? &*it : nullptr;
}

void PhysicsWorld::dropGonePairs() {
  std::erase_if(pairs_, [](const Pair& p) { return p.gone; });
}

size_t PhysicsWorld::pairCount() const {
  return size_t(std::count_if(pairs_.begin(), pairs_.end(), [](const Pair& p) { return !p.gone; }));
}

bool PhysicsWorld::touching(const Collider* a, const Collider* b) const {
  return const_cast<PhysicsWorld*>(this)->findPair(pairKey(a, b)) != nullptr;
}

void PhysicsWorld::forget(Collider* c) {
  if (c->worldIndex_ < 0) return;
  takeOut(c);
  for (Pair& p : pairs_)
    if (p.a == c || p.b == c) p.gone = true;
  if (!inStep_) dropGonePairs();
}

void PhysicsWorld::remove(Collider* c) {
  if (c->worldIndex_ < 0) return;
  takeOut(c);
  std::vector<Pair> gone;  // in key order, as the pairs are
  for (Pair& p : pairs_)
    if (!p.gone && (p.a == c || p.b == c)) {
      p.gone = true;
      gone.push_back(p);
    }
  if (!inStep_) dropGonePairs();
  for (const Pair& p : gone) {
    deliver(p.a, p.b, 2);
    deliver(p.b, p.a, 2);
  }
}

template <class F>
void PhysicsWorld::forCandidates(int self, const Aabb& b, F&& f) {
  if (++queryStamp_ == 0) {
    for (Near& n : near_) n.stamp = 0;
    queryStamp_ = 1;
  }
  auto visit = [&](uint32_t j) {
    Near& o = near_[j];
    if (int(j) == self || o.stamp == queryStamp_) return;
    o.stamp = queryStamp_;
    f(j, o);
  };
  const int x0 = cellOf(b.min.x, cellSize_), z0 = cellOf(b.min.z, cellSize_);
  const int x1 = cellOf(b.max.x, cellSize_), z1 = cellOf(b.max.z, cellSize_);
  if (x1 - x0 >= kMaxCellsPerAxis || z1 - z0 >= kMaxCellsPerAxis) {
    for (uint32_t j = 0; j < near_.size(); ++j) visit(j);
    return;
  }
  if (buckets_.empty()) return;
  for (int x = x0; x <= x1; ++x)
    for (int z = z0; z <= z1; ++z) {
      const Bucket& k = bucket(x, z);
      const uint32_t name = cellName(x, z);
      for (uint32_t e = 0; e < k.count; ++e)
        if (const Entry& en = entry(k, e); en.cell == name) visit(en.index);
    }
  for (uint32_t j : big_) visit(j);
}

void PhysicsWorld::step() {
  ++stepNo_;
  lastTests_ = 0;
  refreshMoved();
  if (addedUnsorted_ > 256 && addedUnsorted_ * 8 > colliders_.size()) sortByPlace();
  // Whether a collider is a trigger is read every step; its volume only when it moves.
  for (uint32_t i = 0; i < colliders_.size(); ++i) {
    const bool t = colliders_[i]->isTrigger;
    if (t == bool(trigger_[i])) continue;
    trigger_[i] = t;
    if (!slots_[i].changed) {
      slots_[i].changed = true;
      changed_.push_back(colliders_[i]);
    }
  }

  // A pair of two colliders that did not change touches as it did; the changed look again,
  // in the order of the arrays, which is the order of places on the floor.
  changedAt_.assign((colliders_.size() + 63) / 64, 0);
  for (const Collider* c : changed_) changedAt_[size_t(c->worldIndex_) / 64] |= 1ull << (c->worldIndex_ % 64);
  auto changed = [&](uint32_t i) { return (changedAt_[i / 64] >> (i % 64)) & 1; };
  // Only pairs with a changed side are found afresh; the others are read where they stand.
  std::vector<Pair>& hits = hits_;
  hits.clear();
  for (size_t w = 0; w < changedAt_.size(); ++w)
    for (uint64_t bits = changedAt_[w]; bits; bits &= bits - 1) {
      const uint32_t i = uint32_t(w * 64 + size_t(std::countr_zero(bits)));
      Collider* qc = colliders_[i];
      const Near& q = near_[i];
      const bool qt = trigger_[i];
      forCandidates(int(i), q.box, [&](uint32_t j, const Near& o) {
        if (!qt && !trigger_[j]) return;               // two solids never pair
        if (changed(j) && o.serial < q.serial) return;  // the other one's query finds it
        if (!q.box.overlaps(o.box)) return;
        ++lastTests_;
        Collider* oc = colliders_[j];
        if (!shapesOverlap(qc->volume(), oc->volume())) return;
        if (q.serial < o.serial)
          hits.push_back({pairKey(qc, oc), qc, oc, i, j});
        else
          hits.push_back({pairKey(qc, oc), oc, qc, j, i});
      });
    }
  for (Collider* c : changed_) slots_[size_t(c->worldIndex_)].changed = false;
  changed_.clear();
  std::sort(hits.begin(), hits.end(), [](const Pair& x, const Pair& y) { return x.key < y.key; });

  // Against the pairs of the last step: new ones enter, those seen again stay, the others end
  // (kept until told, so that a hook that switches a collider off tells them once).
  // The pairs do not move in the array until the end of the step: events name them by place.
  std::vector<std::pair<uint32_t, int>>& events = events_;  // place, 0 enter / 1 stay
  std::vector<uint32_t>& ended = ended_;
  std::vector<Pair>& next = nextPairs_;
  events.clear();
  ended.clear();
  next.clear();
  // A pair of the last step not found again ended if a side of it changed; else it stays.
  for (size_t a = 0, b = 0; a < pairs_.size() || b < hits.size();) {
    const uint32_t at = uint32_t(next.size());
    if (b == hits.size() || (a < pairs_.size() && pairs_[a].key < hits[b].key)) {
      const Pair& p = pairs_[a++];
      next.push_back(p);
      if (changed(p.ia) || changed(p.ib))
        ended.push_back(at);
      else
        events.emplace_back(at, 1);
    } else if (a == pairs_.size() || hits[b].key < pairs_[a].key) {
      next.push_back(hits[b++]);
      events.emplace_back(at, 0);
    } else {
      next.push_back(pairs_[a++]);
      ++b;
      events.emplace_back(at, 1);
    }
  }
  pairs_.swap(next);

  // Contacts that ended are told first. Hooks may deactivate colliders; such pairs have
  // already been told they ended.
  inStep_ = true;
  for (uint32_t at : ended) {
    if (pairs_[at].gone) continue;
    pairs_[at].gone = true;
    const Pair p = pairs_[at];
    deliver(p.a, p.b, 2);
    deliver(p.b, p.a, 2);
  }
  // Most pairs that stay are fixtures inside each other's volumes, of which nobody hears.
  const auto hears = [](const Collider* c, int kind) { return c->object().hooks_ & (kind ? Component::kStayHook : Component::kEnterHook); };
  for (auto& [at, kind] : events) {
    if (pairs_[at].gone) continue;
    const Pair p = pairs_[at];
    if (hears(p.a, kind)) deliver(p.a, p.b, kind);
    if (pairs_[at].gone) continue;
    if (hears(p.b, kind)) deliver(p.b, p.a, kind);
  }
  inStep_ = false;
  dropGonePairs();
}

std::vector<Collider*> PhysicsWorld::overlapSphere(const Vec3& centre, float radius, bool solidsOnly) {
  std::vector<Collider*> out;
  WorldShape s;
  s.shape = ColliderShape::sphere;
  s.c = centre;
  s.r = radius;
  const Aabb b{centre - Vec3(radius), centre + Vec3(radius)};
  refreshMoved();
  forCandidates(-1, b, [&](uint32_t j, const Near& o) {
    if (solidsOnly && colliders_[j]->isTrigger) return;
    if (!b.overlaps(o.box)) return;
    if (shapesOverlap(s, colliders_[j]->volume())) out.push_back(colliders_[j]);
  });
  std::sort(out.begin(), out.end(), [](Collider* x, Collider* y) { return x->serial_ < y->serial_; });
  return out;
}

}  // namespace sf
