#pragma once
// Colliders (boxes, spheres, capsules, trigger or solid) and the physics world that finds their
// overlaps on every physics step and calls the trigger hooks.
#include <cstdint>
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

// A collider's volume in world space, as the narrow phase tests it.
struct WorldVolume {
  ColliderShape shape = ColliderShape::box;
  Vec3 c{0.f};                          // centre
  Vec3 axis[3]{Vec3(0.f), Vec3(0.f), Vec3(0.f)};  // box axes
  Vec3 half{0.f};                       // box half extents
  Vec3 p0{0.f}, p1{0.f};                // capsule segment
  float r = 0;                          // sphere / capsule radius
};

// A trigger or solid volume in the object's space: a box (centre, size), a sphere (centre,
// radius) or a capsule (centre, radius, height along `axis` 0 = x, 1 = y, 2 = z).
class Collider : public Component {
  SF_COMPONENT(Collider)
 public:
  ColliderShape shape = ColliderShape::box;
  bool isTrigger = false;
  Vec3 center{0.f};     // metres, in the object's space
  Vec3 size{1.f};       // metres: a box's extent along the object's axes
  float radius = 0.5f;  // metres
  float height = 2.f;   // metres, end to end
  int axis = 1;         // a capsule's: 0 = x, 1 = y, 2 = z

  Collider() { noFrameHooks(); }

  // Described here rather than in physics.cpp: the engine cannot see the registry, which
  // instantiates this when it starts.
  template <class Builder>
  static void describe(Builder& t) {
    t.fields(SF_MEMBERS(shape, isTrigger, center, size, radius, height, axis));
  }

  void onActivated() override;
  void onDeactivated() override;
  void onDestroyed() override;

  // World-space bounds and volume (cached until the transform changes: a collider's own
  // fields are read again when its object next moves).
  const Aabb& bounds() const;
  const WorldVolume& volume() const;
  // Exact overlap of the two volumes in world space.
  bool overlaps(const Collider& other) const;

 private:
  friend class PhysicsWorld;
  void refresh() const;
  mutable Aabb bounds_{};
  mutable WorldVolume volume_{};
  mutable uint64_t boundsVersion_ = 0;
  mutable uint32_t volumeChanges_ = 0;  // bumped when a refresh finds another volume
  int worldIndex_ = -1;
  uint32_t serial_ = 0;
};

// Finds overlapping pairs on each physics step through a uniform grid broad phase (columns of
// `cellSize` metres square on the ground plane, in buckets laid out in Z order) and sends
// enter / stay / leave to both sides. Only colliders that moved into another volume, came or
// turned trigger look for their pairs again; what a query reads of each collider sits in one
// dense array, so the cost follows the number of movers and their neighbours, not the size of
// the world.
class PhysicsWorld {
 public:
  explicit PhysicsWorld(float cellSize = 2.f) : cellSize_(cellSize) {}

  void add(Collider* c);
  void remove(Collider* c);  // sends leave for every pair the collider is in
  // Drops a collider without telling anyone (engine teardown).
  void forget(Collider* c);
  void step();
  // The object moved: its colliders take their new place at the next step or query.
  void moved(SceneObject& o);

  // Colliders overlapping a sphere (solid ones only by default), in a stable order.
  std::vector<Collider*> overlapSphere(const Vec3& centre, float radius, bool solidsOnly = true);
  size_t colliderCount() const { return colliders_.size(); }
  // Bumped whenever a solid collider comes into the world or leaves it (a fixture switched on).
  uint64_t solidsVersion() const { return solidsVersion_; }
  // Whether the collider is in the world now (its object active, itself enabled).
  static bool inWorld(const Collider& c) { return c.worldIndex_ >= 0; }
  size_t pairCount() const;
  bool touching(const Collider* a, const Collider* b) const;
  // Narrow-phase tests in the last step (for benchmarks).
  size_t lastTests() const { return lastTests_; }

 private:
  // A pair in contact: `a` is the one of the lower serial; ia and ib are their world indices.
  struct Pair {
    uint64_t key;
    Collider* a;
    Collider* b;
    uint32_t ia, ib;
    bool gone = false;  // told it ended during this step; dropped at the end of it
  };
  // What a query reads of the collider at the same world index, packed tight: the cost of a
  // step follows the memory it touches.
  struct Near {
    Aabb box;
    uint32_t serial = 0;
    uint32_t stamp = 0;  // last query that visited it
  };
  // What only its own updates read.
  struct Slot {
    uint64_t version = 0;  // of the transform the box and cells were taken at
    uint32_t volumeSeen = 0;  // the collider's count of volume changes then
    int cell[4]{};         // cell range on the ground: x0 z0 x1 z1
    bool linked = false;
    bool big = false;      // too big for the grid: visited by every query
    bool moved = true;     // in `moved_`, or new
    bool changed = false;  // in `changed_`: its pairs are found afresh at the next step
  };
  // A bucket holds the colliders of the cells that hash to it; each entry says which cell.
  struct Entry {
    uint32_t cell;   // the cell, told apart from the others of the bucket
    uint32_t index;  // world index
  };
  // 32 bytes: two to a cache line. Most cells hold a collider or none; a crowded one spills
  // into a list of the pool.
  struct Bucket {
    static constexpr uint32_t kInline = 3;
    static constexpr uint32_t kNone = UINT32_MAX;
    uint32_t count = 0;
    uint32_t more = kNone;  // the pool list with the entries past the first three
    Entry first[kInline];
  };
  const Entry& entry(const Bucket& b, uint32_t k) const {
    return k < Bucket::kInline ? b.first[k] : spill_[b.more][k - Bucket::kInline];
  }
  Entry& entry(Bucket& b, uint32_t k) { return k < Bucket::kInline ? b.first[k] : spill_[b.more][k - Bucket::kInline]; }
  void addEntry(Bucket& b, Entry e);
  void takeEntry(Bucket& b, uint32_t cell, uint32_t index);
  static uint64_t pairKey(const Collider* a, const Collider* b);
  // The trigger hook of `kind` (0 enter, 1 stay, 2 leave) on the behaviours of `self`'s object.
  static void deliver(Collider* self, Collider* other, int kind);
  void refresh(uint32_t i);
  void refreshMoved();
  void link(uint32_t i);
  void unlink(uint32_t i);
  void takeOut(Collider* c);
  void sortByPlace();
  Pair* findPair(uint64_t key);
  void dropGonePairs();
  Bucket& bucket(int x, int z);
  void rehash(size_t buckets);
  template <class F>
  void forCandidates(int self, const Aabb& b, F&& f);

  float cellSize_;
  std::vector<Collider*> colliders_;
  std::vector<Near> near_;
  std::vector<uint8_t> trigger_;
  std::vector<Slot> slots_;
  std::vector<Bucket> buckets_;  // a power of two of them, by the cells' Z order
  std::vector<std::vector<Entry>> spill_;
  std::vector<uint32_t> freeSpill_;
  std::vector<uint32_t> big_;
  std::vector<Collider*> moved_;  // to take their new place
  // Moved, new or turned trigger since the last step: only these look for their pairs again;
  // a pair of two others touches as it did.
  std::vector<Collider*> changed_;
  std::vector<uint64_t> changedAt_;  // the same as bits by world index, for a step
  size_t addedUnsorted_ = 0;  // colliders added since the arrays were last put in place order
  std::vector<Pair> pairs_;  // in key order
  bool inStep_ = false;      // pairs told they ended wait for the end of the step to go
  std::vector<Pair> hits_, nextPairs_;  // buffers of a step, kept to spare allocations
  std::vector<std::pair<uint32_t, int>> events_;
  std::vector<uint32_t> ended_;
  uint32_t lastSerial_ = 0;
  uint64_t solidsVersion_ = 0;
  uint32_t queryStamp_ = 0;
  uint64_t stepNo_ = 0;
  size_t lastTests_ = 0;
};

}  // namespace sf
