#include "platform/engine/physics.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/engine.h"

namespace sf {

namespace {

// A collider in world space.
struct WorldShape {
  ColliderShape shape;
  Vec3 c;        // centre
  Vec3 axis[3];  // box axes
  Vec3 half;     // box half extents
  Vec3 p0, p1;   // capsule segment
  float r = 0;   // sphere / capsule radius
};

WorldShape worldShape(const Collider& col) {
  const SceneObject& o = col.object();
  const Quat rot = o.rotation();
  const Vec3 sc = glm::abs(o.lossyScale());
  WorldShape w;
  w.shape = col.shape;
  w.c = o.transformPoint(col.center);
  switch (col.shape) {
    case ColliderShape::box:
      w.axis[0] = rot * kRight;
      w.axis[1] = rot * kUp;
      w.axis[2] = rot * kForward;
      w.half = glm::abs(col.size) * 0.5f * sc;
      break;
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
      const Vec3 d = glm::normalize(rot * dir) * halfLen;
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

// The distance from a point on the segment to a convex box is convex along the segment.
float dist2SegBox(const WorldShape& b, const Vec3& p0, const Vec3& p1) {
  float lo = 0, hi = 1;
  for (int i = 0; i < 40; ++i) {
    const float m1 = lo + (hi - lo) / 3, m2 = hi - (hi - lo) / 3;
    if (dist2PointBox(b, lerp(p0, p1, m1)) < dist2PointBox(b, lerp(p0, p1, m2)))
      hi = m2;
    else
      lo = m1;
  }
  return dist2PointBox(b, lerp(p0, p1, (lo + hi) * 0.5f));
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
  if (a.shape == S::capsule && b.shape == S::box) return dist2SegBox(b, a.p0, a.p1) <= a.r * a.r;
  return dist2SegBox(a, b.p0, b.p1) <= b.r * b.r;  // box, capsule
}

constexpr int kMaxCellsPerAxis = 24;

int cellOf(float v, float size) { return int(std::floor(v / size)); }

uint64_t cellKey(int x, int y, int z) {
  return (uint64_t(uint32_t(x) & 0x1FFFFF) << 42) | (uint64_t(uint32_t(y) & 0x1FFFFF) << 21) | uint64_t(uint32_t(z) & 0x1FFFFF);
}

void deliver(Collider* self, Collider* other, int kind) {
  SceneObject& o = self->object();
  for (size_t i = 0; i < o.components().size(); ++i) {
    Component* c = o.components()[i].get();
    if (!c->isActiveAndEnabled()) continue;
    if (kind == 0)
      c->onTriggerEnter(*other);
    else if (kind == 1)
      c->onTriggerStay(*other);
    else
      c->onTriggerLeave(*other);
  }
}

}  // namespace

// ---------------------------------------------------------------- Collider

void Collider::onActivated() { engine().physics().add(this); }
void Collider::onDeactivated() { engine().physics().remove(this); }
void Collider::onDestroyed() { engine().physics().remove(this); }

const Aabb& Collider::bounds() const {
  const uint64_t v = object().transformVersion();
  if (v != boundsVersion_) {
    bounds_ = boundsOf(worldShape(*this));
    boundsVersion_ = v;
  }
  return bounds_;
}

bool Collider::overlaps(const Collider& other) const {
  if (!bounds().overlaps(other.bounds())) return false;
  return shapesOverlap(worldShape(*this), worldShape(other));
}

// ---------------------------------------------------------------- PhysicsWorld

uint64_t PhysicsWorld::pairKey(const Collider* a, const Collider* b) {
  const uint32_t x = std::min(a->serial_, b->serial_), y = std::max(a->serial_, b->serial_);
  return (uint64_t(x) << 32) | y;
}

void PhysicsWorld::add(Collider* c) {
  if (c->worldIndex_ >= 0) return;
  c->serial_ = ++lastSerial_;
  c->worldIndex_ = int(colliders_.size());
  c->cellsValid_ = false;
  colliders_.push_back(c);
}

void PhysicsWorld::unlinkCells(Collider* c) {
  if (!c->cellsValid_) return;
  if (c->big_) {
    big_.erase(std::remove(big_.begin(), big_.end(), c), big_.end());
  } else {
    for (int x = c->cell_[0]; x <= c->cell_[3]; ++x)
      for (int y = c->cell_[1]; y <= c->cell_[4]; ++y)
        for (int z = c->cell_[2]; z <= c->cell_[5]; ++z) {
          auto it = grid_.find(cellKey(x, y, z));
          if (it == grid_.end()) continue;
          auto& v = it->second;
          v.erase(std::remove(v.begin(), v.end(), c), v.end());
          if (v.empty()) grid_.erase(it);
        }
  }
  c->cellsValid_ = false;
}

void PhysicsWorld::linkCells(Collider* c) {
  const Aabb& b = c->bounds();
  int r[6] = {cellOf(b.min.x, cellSize_), cellOf(b.min.y, cellSize_), cellOf(b.min.z, cellSize_),
              cellOf(b.max.x, cellSize_), cellOf(b.max.y, cellSize_), cellOf(b.max.z, cellSize_)};
  if (c->cellsValid_ && std::equal(r, r + 6, c->cell_)) return;
  unlinkCells(c);
  std::copy(r, r + 6, c->cell_);
  c->big_ = r[3] - r[0] >= kMaxCellsPerAxis || r[4] - r[1] >= kMaxCellsPerAxis || r[5] - r[2] >= kMaxCellsPerAxis;
  if (c->big_) {
    big_.push_back(c);
  } else {
    for (int x = r[0]; x <= r[3]; ++x)
      for (int y = r[1]; y <= r[4]; ++y)
        for (int z = r[2]; z <= r[5]; ++z) grid_[cellKey(x, y, z)].push_back(c);
  }
  c->cellsValid_ = true;
}

void PhysicsWorld::forget(Collider* c) {
  if (c->worldIndex_ < 0) return;
  unlinkCells(c);
  const int i = c->worldIndex_;
  colliders_[i] = colliders_.back();
  colliders_[i]->worldIndex_ = i;
  colliders_.pop_back();
  c->worldIndex_ = -1;
  for (auto it = pairs_.begin(); it != pairs_.end();)
    it = (it->second.a == c || it->second.b == c) ? pairs_.erase(it) : std::next(it);
}

void PhysicsWorld::remove(Collider* c) {
  if (c->worldIndex_ < 0) return;
  unlinkCells(c);
  const int i = c->worldIndex_;
  colliders_[i] = colliders_.back();
  colliders_[i]->worldIndex_ = i;
  colliders_.pop_back();
  c->worldIndex_ = -1;
  std::vector<std::pair<uint64_t, Pair>> gone;
  for (auto& [k, p] : pairs_)
    if (p.a == c || p.b == c) gone.emplace_back(k, p);
  std::sort(gone.begin(), gone.end(), [](auto& x, auto& y) { return x.first < y.first; });
  for (auto& [k, p] : gone) pairs_.erase(k);
  for (auto& [k, p] : gone) {
    deliver(p.a, p.b, 2);
    deliver(p.b, p.a, 2);
  }
}

template <class F>
void PhysicsWorld::forCandidates(Collider* q, const Aabb& b, F&& f) {
  ++queryStamp_;
  auto visit = [&](Collider* o) {
    if (o == q || o->queryStamp_ == queryStamp_) return;
    o->queryStamp_ = queryStamp_;
    f(o);
  };
  const int x0 = cellOf(b.min.x, cellSize_), y0 = cellOf(b.min.y, cellSize_), z0 = cellOf(b.min.z, cellSize_);
  const int x1 = cellOf(b.max.x, cellSize_), y1 = cellOf(b.max.y, cellSize_), z1 = cellOf(b.max.z, cellSize_);
  if (x1 - x0 >= kMaxCellsPerAxis || y1 - y0 >= kMaxCellsPerAxis || z1 - z0 >= kMaxCellsPerAxis) {
    for (Collider* o : colliders_) visit(o);
    return;
  }
  for (int x = x0; x <= x1; ++x)
    for (int y = y0; y <= y1; ++y)
      for (int z = z0; z <= z1; ++z) {
        auto it = grid_.find(cellKey(x, y, z));
        if (it == grid_.end()) continue;
        for (Collider* o : it->second) visit(o);
      }
  for (Collider* o : big_) visit(o);
}

void PhysicsWorld::step() {
  ++stepNo_;
  lastTests_ = 0;
  for (Collider* c : colliders_) linkCells(c);

  std::vector<Hit>& hits = hits_;
  hits.clear();
  for (Collider* q : colliders_) {
    if (!q->isTrigger) continue;
    const Aabb& qb = q->bounds();
    forCandidates(q, qb, [&](Collider* o) {
      if (o->isTrigger && o->serial_ < q->serial_) return;  // the other trigger's query finds it
      if (!qb.overlaps(o->bounds())) return;
      ++lastTests_;
      if (shapesOverlap(worldShape(*q), worldShape(*o))) hits.push_back({pairKey(q, o), q, o});
    });
  }
  std::sort(hits.begin(), hits.end(), [](const Hit& x, const Hit& y) { return x.key < y.key; });

  std::vector<std::pair<uint64_t, int>> events;  // key, 0 enter / 1 stay
  events.reserve(hits.size());
  for (const Hit& h : hits) {
    auto it = pairs_.find(h.key);
    if (it == pairs_.end()) {
      Collider* a = h.a->serial_ < h.b->serial_ ? h.a : h.b;
      Collider* b = a == h.a ? h.b : h.a;
      pairs_.emplace(h.key, Pair{a, b, stepNo_});
      events.emplace_back(h.key, 0);
    } else {
      it->second.seenStep = stepNo_;
      events.emplace_back(h.key, 1);
    }
  }
  std::vector<uint64_t> ended;
  for (auto& [k, p] : pairs_)
    if (p.seenStep != stepNo_) ended.push_back(k);
  std::sort(ended.begin(), ended.end());

  // Contacts that ended are told first. Hooks may deactivate colliders; such pairs have
  // already been told they ended.
  for (uint64_t key : ended) {
    auto it = pairs_.find(key);
    if (it == pairs_.end()) continue;
    Pair p = it->second;
    pairs_.erase(it);
    deliver(p.a, p.b, 2);
    deliver(p.b, p.a, 2);
  }
  for (auto& [key, kind] : events) {
    auto it = pairs_.find(key);
    if (it == pairs_.end()) continue;
    Pair p = it->second;
    deliver(p.a, p.b, kind);
    if (pairs_.find(key) == pairs_.end()) continue;
    deliver(p.b, p.a, kind);
  }
}

std::vector<Collider*> PhysicsWorld::overlapSphere(const Vec3& centre, float radius, bool solidsOnly) {
  std::vector<Collider*> out;
  WorldShape s;
  s.shape = ColliderShape::sphere;
  s.c = centre;
  s.r = radius;
  const Aabb b{centre - Vec3(radius), centre + Vec3(radius)};
  for (Collider* c : colliders_) linkCells(c);
  forCandidates(nullptr, b, [&](Collider* o) {
    if (solidsOnly && o->isTrigger) return;
    if (!b.overlaps(o->bounds())) return;
    if (shapesOverlap(s, worldShape(*o))) out.push_back(o);
  });
  std::sort(out.begin(), out.end(), [](Collider* x, Collider* y) { return x->serial_ < y->serial_; });
  return out;
}

}  // namespace sf
