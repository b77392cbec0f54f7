#pragma once
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "platform/engine/object.h"

namespace sf {

enum class ColliderShape { box, sphere, capsule };
SF_ENUM(ColliderShape, box, sphere, capsule)

struct Aabb {
  Vec3 min{0.f}, max{0.f};
  bool overlaps(const Aabb& o) const {
    return min.x <= o.max.x && max.x >= o.min.x && min.y <= o.max.y && max.y >= o.min.y &&
           min.z <= o.max.z && max.z >= o.min.z;
  }
};

// A trigger or solid volume in the object's space: a box (centre, size), a sphere (centre,
// radius) or a capsule (centre, radius, height along `axis` 0 = x, 1 = y, 2 = z).
class Collider : public Component {
  SF_COMPONENT(Collider)
 public:
  ColliderShape shape = ColliderShape::box;
  bool isTrigger = false;
  Vec3 center{0.f};
  Vec3 size{1.f};
  float radius = 0.5f;  // metres
  float height = 2.f;   // metres, end to end
  int axis = 1;

  // Described here rather than in physics.cpp: the engine cannot see the registry, which
  // instantiates this when it starts.
  template <class Builder>
  static void describe(Builder& t) {
    t.fields(SF_MEMBERS(shape, isTrigger, center, size, radius, height, axis));
  }

  void onActivated() override;
  void onDeactivated() override;
  void onDestroyed() override;

  // World-space bounds (cached until the transform changes).
  const Aabb& bounds() const;
  // Exact overlap of the two volumes in world space.
  bool overlaps(const Collider& other) const;

 private:
  friend class PhysicsWorld;
  mutable Aabb bounds_{};
  mutable uint64_t boundsVersion_ = 0;
  int worldIndex_ = -1;
  uint32_t serial_ = 0;
  int cell_[6]{};
  bool cellsValid_ = false;
  bool big_ = false;
  uint64_t queryStamp_ = 0;
};

// Finds overlapping pairs on each physics step through a uniform grid broad phase (cells of
// `cellSize` metres; colliders that only move re-link their cells) and sends enter / stay /
// leave to both sides.
class PhysicsWorld {
 public:
  explicit PhysicsWorld(float cellSize = 2.f) : cellSize_(cellSize) {}

  void add(Collider* c);
  void remove(Collider* c);  // sends leave for every pair the collider is in
  // Drops a collider without telling anyone (engine teardown).
  void forget(Collider* c);
  void step();

  // Colliders overlapping a sphere (solid ones only by default), in a stable order.
  std::vector<Collider*> overlapSphere(const Vec3& centre, float radius, bool solidsOnly = true);
  size_t colliderCount() const { return colliders_.size(); }
  size_t pairCount() const { return pairs_.size(); }
  bool touching(const Collider* a, const Collider* b) const { return pairs_.count(pairKey(a, b)) > 0; }
  // Narrow-phase tests in the last step (for benchmarks).
  size_t lastTests() const { return lastTests_; }

 private:
  struct Pair {
    Collider* a;
    Collider* b;
    uint64_t seenStep;
  };
  struct Hit {
    uint64_t key;
    Collider* a;
    Collider* b;
  };
  static uint64_t pairKey(const Collider* a, const Collider* b);
  void linkCells(Collider* c);
  void unlinkCells(Collider* c);
  template <class F>
  void forCandidates(Collider* q, const Aabb& b, F&& f);

  float cellSize_;
  std::vector<Collider*> colliders_;
  std::vector<Collider*> big_;
  std::unordered_map<uint64_t, Pair> pairs_;
  std::unordered_map<uint64_t, std::vector<Collider*>> grid_;
  std::vector<Hit> hits_;
  uint32_t lastSerial_ = 0;
  uint64_t queryStamp_ = 0;
  uint64_t stepNo_ = 0;
  size_t lastTests_ = 0;
};

}  // namespace sf
