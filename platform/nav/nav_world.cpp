/*
 * Turns a scene's floors and colliders into a navigation mesh and runs a crowd of agents on it.
 * NavWorld::build collects the geometry, takes the mesh from memory, the cache folder or a fresh
 * build, and makes a crowd over it. An agent moves through a CrowdMotion, which holds an id in
 * that crowd and the generation it joined in; build and grow raise the generation, and a motion
 * left behind joins again. Colliders outside the physics world become gates, which followGates
 * opens and closes without rebuilding. The crowd steps at most once per frame number, whoever asks
 * first.
 */
#include "platform/nav/nav_world.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

#include "platform/data/registry.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/physics.h"
#include "platform/services/data_folder.h"

namespace sf {

SF_REGISTER_TYPE(NavFloor);
SF_REGISTER_TYPE(NavIgnore);

void NavFloor::describe(TypeBuilder<NavFloor>& t) {
  t.fields(SF_MEMBERS(center, size, maxAgents));
}

namespace {

// Used to leave characters out of the geometry: an agent's own solid collider would otherwise cut
// a hole in the floor it stands on.
bool isCharacter(const SceneObject& o) {
  return o.getInParent<NavAgent>() != nullptr || o.getInParent<CharacterMotor>() != nullptr;
}

// Reads the yaw back from where the rotation sends the local +x axis, in the sense NavBox::yaw
// expects. A quarter turn about +y sends it to (0, 0, -1), and atan2(1, 0) gives pi/2. Pitch and
// roll are dropped, so a tilted box is treated as an upright one.
float yawOf(const Quat& q) {
  const Vec3 x = q * Vec3(1.f, 0.f, 0.f);
  return portable::atan2(-x.z, x.x);
}

// Appends the collider as a box turned about +y only, or nothing when it has no volume; callers
// that keep a parallel list must check whether the vector grew. Scale is taken as absolute, so
// mirrored objects keep positive extents: size (2, 1, 4) at scale (1, 1, -0.5) gives half extents
// (1, 0.5, 1).
void addBox(std::vector<NavBox>& out, const Collider& c) {
  const SceneObject& o = c.object();
  const Vec3 s = glm::abs(o.lossyScale());
  NavBox b;
  b.centre = o.transformPoint(c.center);
  b.yaw = yawOf(o.rotation());
  switch (c.shape) {
    case ColliderShape::box:
      b.halfExtents = c.size * s * 0.5f;
      break;
    case ColliderShape::sphere: {
      // A sphere has one radius, so the largest scale axis decides it and the box never comes out
      // smaller than the scaled shape.
      const float r = c.radius * std::max({s.x, s.y, s.z});
      b.halfExtents = Vec3(r);
      break;
    }
    case ColliderShape::capsule: {
      const float r = c.radius * std::max({s.x, s.y, s.z});
      Vec3 h(r);
      const int axis = std::clamp(c.axis, 0, 2);
      // The half height includes the round ends and is at least the radius. Radius 0.5, height 2
      // and axis 1 at unit scale give (0.5, 1, 0.5); a height of 0.6 would give a cube of half
      // extent 0.5.
      h[axis] = std::max(r, c.height * s[axis] * 0.5f);
      b.halfExtents = h;
      break;
    }
  }
  // The test is negated so that NaN extents are dropped along with zero ones.
  if (!(b.halfExtents.x > 0 && b.halfExtents.y > 0 && b.halfExtents.z > 0)) return;
  out.push_back(b);
}

// One agent's handle on the shared crowd. id_ means something only while generation_ equals the
// world's, so calls that change the agent go through live(), which joins again first, while the
// const queries compare generations and fall back to a plain answer.
class CrowdMotion : public NavMotion {
 public:
  CrowdMotion(const NavWorld& world, const Vec3& position, const NavAgent& agent) : world_(world), pos_(position) {
    params_.maxSpeed = std::max(agent.maxSpeed, 0.f);
    // Zero, negative, infinite and NaN accelerations all become 1000.
    params_.acceleration = agent.acceleration > 0 && std::isfinite(agent.acceleration) ? agent.acceleration : 1000.f;
    params_.stoppingDistance = std::max(agent.stoppingDistance, 0.01f);
    join();
  }
  ~CrowdMotion() override {
    // Leaving must not build a mesh: a scene going away destroys its floors one by one.
    if (generation_ == world_.generation() && id_.valid())
      if (NavCrowd* c = world_.builtCrowd()) c->removeAgent(id_);
  }

  void place(const Vec3& position) override {
    // Stored before live(), because live() may join and join() places the agent at pos_.
    pos_ = position;
    if (NavCrowd* c = live()) {
      c->warp(id_, position);
      // Read back, since the crowd may hold a different point from the one asked for.
      pos_ = c->position(id_);
    }
  }
  void setDestination(const Vec3& d) override {
    // Called every frame while a target is followed: the crowd re-plans only when it moved.
    dest_ = d;
    if (NavCrowd* c = live()) c->followTarget(id_, d);
  }
  void clearDestination() override {
    // Cleared before live(), so that a join made there does not hand the old destination to the
    // new crowd.
    dest_.reset();
    if (NavCrowd* c = live()) c->clearDestination(id_);
  }
  std::optional<Vec3> destination() const override { return dest_; }

  void update(float dt, float maxSpeed, float, float stoppingDistance) override {
    NavCrowd* c = live();
    if (!c) return;
    if (maxSpeed != params_.maxSpeed) {
      params_.maxSpeed = std::max(maxSpeed, 0.f);
      c->setMaxSpeed(id_, params_.maxSpeed);
    }
    stopping_ = stoppingDistance;
    // The first motion to get here in a frame steps the whole crowd, unless the frame stepper has
    // done so already; later ones only read their position.
    world_.updateOnce(dt);
    pos_ = c->position(id_);
  }
  Vec3 position() const override { return pos_; }
  Vec3 velocity() const override {
    const NavCrowd* c = world_.crowd();
    // Being const, this cannot join again, so an agent whose crowd was replaced reports zero until
    // its next live() call.
    return c && generation_ == world_.generation() ? c->velocity(id_) : Vec3(0.f);
  }
  float remainingDistance() const override {
    if (!dest_) return 0.f;
    const NavCrowd* c = world_.crowd();
    if (!c || generation_ != world_.generation()) return straight();
    const float r = c->remainingDistance(id_);
    // A distance the crowd cannot give as a finite number is replaced by the straight line.
    return std::isfinite(r) ? r : straight();
  }
  bool remainingBelow(float d) const override {
    // Without a destination the remaining distance counts as 0, in agreement with
    // remainingDistance().
    if (!dest_) return 0.f < d;
    const NavCrowd* c = world_.crowd();
    if (!c || generation_ != world_.generation()) return straight() < d;
    const std::optional<bool> below = c->remainingBelow(id_, d);
    return below ? *below : straight() < d;
  }

 private:
  // Distance on the floor plane, height ignored. Callers must have checked that dest_ is set.
  float straight() const { return glm::length(Vec3(dest_->x - pos_.x, 0.f, dest_->z - pos_.z)); }
  // The crowd this agent is in, re-joining after a rebuild; null while there is none.
  NavCrowd* live() {
    if (generation_ != world_.generation() || !id_.valid()) join();
    return id_.valid() ? world_.crowd() : nullptr;
  }
  // Adds the agent to the current crowd at pos_ and restores its destination. On failure id_ stays
  // invalid, so the next live() call tries again.
  void join() {
    id_ = {};
    generation_ = world_.generation();
    NavCrowd* c = world_.crowd();
    if (!c) return;
    const Result<NavAgentId> added = c->addAgent(pos_, params_);
    // A full crowd is enlarged and the join repeated. The recursion ends because grow() raises the
    // capacity each time and returns false once the limit is reached.
    if (!added && c->agentCount() >= c->capacity() && world_.grow()) return join();
    if (!added) {
      // Joining is retried on later calls, so the message is logged once per motion and not every
      // frame.
      if (!warned_)
        Log::errorf("NavAgent at ({:.2f}, {:.2f}, {:.2f}) not placed on the floor: {}", pos_.x, pos_.y, pos_.z,
                    added.error().message());
      warned_ = true;
      return;
    }
    id_ = *added;
    pos_ = c->position(id_);
    if (dest_) c->setDestination(id_, *dest_);
  }

  // A plain reference: the world must outlive its motions.
  const NavWorld& world_;
  NavAgentId id_;
  std::uint64_t generation_ = 0;
  NavAgentParams params_;
  Vec3 pos_;
  std::optional<Vec3> dest_;
  float stopping_ = 0.1f;
  bool warned_ = false;
};

}  // namespace

// ------------------------------------------------------------ floor

void NavFloor::onCreated() {
  if (NavWorld* w = engine().service<NavWorld>()) w->invalidate();
}

void NavFloor::onDestroyed() {
  if (NavWorld* w = engine().service<NavWorld>()) w->invalidate();
}

// Floors go first, then solid colliders as obstacles or gates. When given, the gates list is
// cleared and filled in step with the geometry's gates, so index i names the same box in both and
// in the mesh.
NavGeometry collectNavGeometry(const Engine& engine, std::vector<Handle<Collider>>* gates) {
  if (gates) gates->clear();
  NavGeometry g;
  for (SceneObject* o : engine.allObjects()) {
    if (o->destroyed()) continue;
    for (NavFloor* f : o->getAll<NavFloor>()) {
      const Vec3 h = f->size * 0.5f;
      // Only the top face of the floor's box is walkable.
      const float top = f->center.y + h.y;
      const Vec3 corners[4] = {{f->center.x - h.x, top, f->center.z - h.z},
                               {f->center.x + h.x, top, f->center.z - h.z},
                               {f->center.x + h.x, top, f->center.z + h.z},
                               {f->center.x - h.x, top, f->center.z + h.z}};
      // Indices are relative to this floor's first vertex. The second floor has base 4, so its
      // triangles are 4, 6, 5 and 4, 7, 6.
      const auto base = static_cast<std::uint32_t>(g.vertices.size());
      for (const Vec3& c : corners) g.vertices.push_back(o->transformPoint(c));
      for (std::uint32_t i : {0u, 2u, 1u, 0u, 3u, 2u}) g.indices.push_back(base + i);
    }
  }
  for (SceneObject* o : engine.allObjects()) {
    // Colliders on a floor object itself are skipped, as they would cut away the floor they carry.
    if (o->destroyed() || o->get<NavFloor>() || o->getInParent<NavIgnore>() || isCharacter(*o)) continue;
    for (Collider* c : o->getAll<Collider>()) {
      if (c->isTrigger) continue;
      // A collider in the physics world now is a fixed hole; one that is not becomes a gate that
      // can close later.
      if (PhysicsWorld::inWorld(*c)) {
        addBox(g.obstacles, *c);
        continue;
      }
      const size_t before = g.gates.size();
      addBox(g.gates, *c);
      // addBox may have dropped a box without volume; adding its handle anyway would shift every
      // later gate by one.
      if (gates && g.gates.size() > before) gates->push_back(c);
    }
  }
  return g;
}

// ------------------------------------------------------------ world

NavWorld::NavWorld(Engine& engine, NavBuildSettings build, NavCrowdSettings crowd)
    : engine_(engine), physics_(engine.physics()), build_(build), crowdSettings_(crowd) {}

NavWorld::~NavWorld() = default;

// Replaces mesh and crowd for the scene as it stands. dirty_ is cleared and the generation raised
// even when it fails. Without floors it returns false and leaves both empty; when only the crowd
// fails, mesh_ stays set.
bool NavWorld::build() const {
  dirty_ = false;
  crowd_.reset();
  mesh_.reset();
  ++generation_;
  NavGeometry g = collectNavGeometry(engine_, &gates_);
  if (g.indices.empty()) return false;
  // Equal geometry, gates included, reuses the mesh in memory. A collider that was a gate last
  // time and is solid now makes the geometry differ, which leads to a new mesh.
  if (!built_ || !(g == builtFrom_)) {
    auto built = buildOrRead(g);
    SF_FAIL_IF_V(!built, false, "Navigation mesh not built: {}", built.error().message());
    // The mesh and its geometry change together, so a failed build leaves the earlier pair
    // matching.
    built_ = *built;
    builtFrom_ = std::move(g);
  }
  mesh_ = built_;
  // A mesh taken over from the last scene has the gates as that one left them.
  mesh_->openAllGates();
  // Forgets the last seen version, so that followGates() below compares every gate with the
  // physics world after they were all opened.
  solidsSeen_ = UINT64_MAX;
  // The crowd is made for the agents the scene has (pooled ones too) with room to spare, so that
  // it seldom grows: growing makes every agent join afresh.
  int agents = 0;
  // The count sets the capacity below: 10 agents give 10 + 5 + 8 = 23, rounded up to 32. That is
  // then held to at least 16 or the earlier capacity, and to at most limit_, so a limit of 20
  // gives 20.
  engine_.forEachOfType<NavAgent>([&](NavAgent&) { ++agents; });
  // The largest maxAgents of the scene's floors, and at least 1.
  limit_ = 1;
  engine_.forEachOfType<NavFloor>([&](NavFloor& f) { limit_ = std::max(limit_, f.maxAgents); });
  SF_FAIL_IF_V(limit_ > kMostCrowdAgents, false, "Navigation crowd not made: a floor's maxAgents is {}, at most {}",
               limit_, kMostCrowdAgents);
  // A crowd that grew in play keeps its size when the scene comes again.
  capacity_ = std::clamp(int(std::bit_ceil(unsigned(agents + agents / 2 + 8))),
                         std::min(std::max(capacity_, 16), limit_), limit_);
  if (!makeCrowd()) return false;
  followGates();
  return true;
}

// Closes the gates whose colliders are in the physics world and opens the rest. An unchanged
// solids version ends it at once, so calling it often is cheap.
void NavWorld::followGates() const {
  const std::uint64_t now = physics_.solidsVersion();
  if (now == solidsSeen_ || !mesh_) return;
  solidsSeen_ = now;
  for (std::size_t i = 0; i < gates_.size() && i < mesh_->gateCount(); ++i) {
    const Collider* c = gates_[i];
    // A collider that no longer exists leaves its gate open.
    const bool closed = c && PhysicsWorld::inWorld(*c);
    if (closed == mesh_->gateClosed(i)) continue;
    mesh_->setGateClosed(i, closed);
    // nearestWalkable() compares this count, so remembered answers from before the move no longer
    // match.
    ++gatesMoved_;
  }
}

std::size_t NavWorld::gatesClosed() const {
  if (!ensureBuilt()) return 0;
  std::size_t n = 0;
  for (std::size_t i = 0; i < mesh_->gateCount(); ++i) n += mesh_->gateClosed(i) ? 1 : 0;
  return n;
}

namespace {

// A cache entry: the magic, the length and bytes of what the mesh was built from, a checksum of
// the tile, the tile. The whole input is kept, so that no two inputs can share an entry.
constexpr std::array<std::uint8_t, 8> kCacheMagic{'s', 'f', 'n', 'a', 'v', 0, 2, 0};

// Appends the raw bytes of a value in the machine's own byte order, which is why only trivially
// copyable types are accepted.
template <class T>
void put(std::vector<std::uint8_t>& out, const T& v) {
  static_assert(std::is_trivially_copyable_v<T>);
  const auto* p = reinterpret_cast<const std::uint8_t*>(&v);
  out.insert(out.end(), p, p + sizeof v);
}

// Lays out everything the mesh depends on. Each list is preceded by its count, so that moving a
// box from obstacles to gates gives different bytes. A new build setting or geometry field must be
// added here, or entries made with another value of it would be accepted.
std::vector<std::uint8_t> cacheInput(const NavGeometry& g, const NavBuildSettings& s) {
  std::vector<std::uint8_t> out;
  for (float f : {s.cellSize, s.cellHeight, s.agentRadius, s.agentHeight, s.agentMaxClimb, s.maxSlopeDegrees}) put(out, f);
  put(out, std::uint64_t(g.vertices.size()));
  for (const glm::vec3& v : g.vertices) put(out, v);
  put(out, std::uint64_t(g.indices.size()));
  for (std::uint32_t i : g.indices) put(out, i);
  for (const std::vector<NavBox>* boxes : {&g.obstacles, &g.gates}) {
    put(out, std::uint64_t(boxes->size()));
    for (const NavBox& b : *boxes) {
      put(out, b.centre);
      put(out, b.halfExtents);
      put(out, b.yaw);
    }
  }
  return out;
}

// 64-bit FNV-1a, used for file names and to detect damage.
std::uint64_t fnv1a(std::span<const std::uint8_t> bytes) {
  std::uint64_t h = 0xcbf29ce484222325ULL;
  for (std::uint8_t b : bytes) h = (h ^ b) * 0x100000001b3ULL;
  return h;
}

// Inputs with equal hashes share a file name; cachedTile() then tells them apart by comparing the
// whole input.
std::string cacheName(std::span<const std::uint8_t> input) { return fmt::format("navmesh-{:016x}.bin", fnv1a(input)); }

// The tile of an entry made from exactly `input`, or nothing.
std::optional<std::span<const std::uint8_t>> cachedTile(std::span<const std::uint8_t> entry,
                                                        std::span<const std::uint8_t> input) {
  std::uint64_t len = 0, sum = 0;
  const std::size_t head = kCacheMagic.size() + sizeof len;
  if (entry.size() < head || !std::equal(kCacheMagic.begin(), kCacheMagic.end(), entry.begin())) return std::nullopt;
  std::memcpy(&len, entry.data() + kCacheMagic.size(), sizeof len);
  // The length must equal the input's before it is used in a sum, so a damaged huge value cannot
  // overflow the offsets. For an input of 100 bytes the checksum is at 16 + 100 = 116 and the tile
  // starts at 124.
  if (len != input.size() || entry.size() < head + len + sizeof sum) return std::nullopt;
  if (!std::equal(input.begin(), input.end(), entry.begin() + std::ptrdiff_t(head))) return std::nullopt;
  // Copied with memcpy because the offset need not be aligned for a 64-bit read.
  std::memcpy(&sum, entry.data() + head + len, sizeof sum);
  const auto tile = entry.subspan(head + len + sizeof sum);
  if (fnv1a(tile) != sum) return std::nullopt;
  return tile;
}

}  // namespace

// Without a cache folder this is a plain build. With one, an entry that fails the checks or is
// refused by NavMesh::fromData is built again and overwritten, so a bad entry costs time but is
// not an error.
Result<std::shared_ptr<NavMesh>> NavWorld::buildOrRead(const NavGeometry& g) const {
  const CacheFolder* cache = engine_.service<CacheFolder>();
  if (!cache) return NavMesh::build(g, build_);
  const std::vector<std::uint8_t> input = cacheInput(g, build_);
  const std::string name = cacheName(input);
  if (const auto entry = cache->read(name)) {
    if (const auto tile = cachedTile(*entry, input))
      if (auto mesh = NavMesh::fromData(*tile, build_, g.gates)) {
        Log::infof("navigation mesh read from {}", name);
        return mesh;
      }
    Log::infof("the navigation mesh kept in {} is not this floor's or is damaged: built again", name);
  }
  auto built = NavMesh::build(g, build_);
  if (!built) return built;
  std::vector<std::uint8_t> entry(kCacheMagic.begin(), kCacheMagic.end());
  // The order written here must match the offsets cachedTile() reads.
  put(entry, std::uint64_t(input.size()));
  entry.insert(entry.end(), input.begin(), input.end());
  put(entry, fnv1a((*built)->data()));
  entry.insert(entry.end(), (*built)->data().begin(), (*built)->data().end());
  // A failed write only skips the log line; the mesh is still returned.
  if (cache->write(name, entry)) Log::infof("navigation mesh built and kept in {}", name);
  return built;
}

// Makes a crowd of capacity_ agents on mesh_. The old crowd is replaced only on success, and the
// caller must raise the generation, since the ids it gave out do not belong to the new one.
bool NavWorld::makeCrowd() const {
  NavCrowdSettings settings = crowdSettings_;
  settings.maxAgents = capacity_;
  Result<NavCrowd> made = NavCrowd::create(mesh_, settings);
  SF_FAIL_IF_V(!made, false, "Navigation crowd not made: {}", made.error().message());
  crowd_ = std::make_unique<NavCrowd>(std::move(*made));
  return true;
}

// Doubles the capacity up to the limit: 32 with a limit of 100 goes to 64, then 100, then returns
// false. The new crowd starts empty, and agents join it as the raised generation reaches their
// motions.
bool NavWorld::grow() const {
  if (!ensureBuilt() || capacity_ >= limit_) return false;
  capacity_ = std::min(capacity_ * 2, limit_);
  if (!makeCrowd()) return false;
  ++generation_;
  return true;
}


void NavWorld::updateOnce(float dt) const {
  const std::uint64_t f = engine_.time().frame;
  // Later calls in the same frame do nothing, so agents do not advance the crowd once each.
  if (!crowd_ || f == updatedFrame_) return;
  updatedFrame_ = f;
  crowd_->update(dt);
}

std::unique_ptr<NavMotion> NavWorld::create(NavAgent& agent, const Vec3& position) {
  if (!ensureBuilt()) return nullptr;
  return std::make_unique<CrowdMotion>(*this, position, agent);
}

// Returns the point unchanged when there is no mesh, and nothing when there is one but no part of
// it lies in the search box around the feet.
std::optional<Vec3> NavWorld::nearestWalkable(const Vec3& feet) const {
  const NavMesh* m = mesh();
  if (!m) return feet;  // no floor here: the motor keeps to its own floor height
  // A walker asks where it stands, then where a step would take it; the next frame it asks
  // again where it stands, which is where that step took it.
  for (const Walkable& w : walkable_)
    if (w.generation == generation_ && w.gates == gatesMoved_ && w.feet == feet) return w.nearest;
  // Slots are overwritten in turn, oldest first. The generation and gate count stored with each
  // answer keep it from being used after the mesh or its gates change.
  Walkable& w = walkable_[nextWalkable_++ % walkable_.size()];
  w = {feet, m->nearestPoint(feet, {0.5f, 1.f, 0.5f}), generation_, gatesMoved_};
  return w.nearest;
}

// Creates the world, hooks it to scene loading and frame stepping, and registers it under three
// service types. The hooks hold weak pointers, so they do not keep the world alive and do nothing
// once it is gone. The returned reference is valid only while a service entry or other shared
// pointer owns the world.
NavWorld& installNavigation(Engine& engine, NavBuildSettings build, NavCrowdSettings crowd) {
  auto w = std::make_shared<NavWorld>(engine, build, crowd);
  // The mesh is built while the scene loads, not at the first walk in play.
  engine.addSceneObserver([weak = std::weak_ptr<NavWorld>(w)](Scene&) {
    if (auto world = weak.lock()) world->ensureBuilt();
  });
  // The crowd steps before any agent's frame hook: whatever an agent asks for in its hook is
  // planned at the next frame whichever order the agents come in.
  engine.addFrameStepper([&engine, weak = std::weak_ptr<NavWorld>(w)] {
    if (auto world = weak.lock()) world->updateOnce(engine.deltaTime());
  });
  engine.setService<NavWorld>(w);
  // Shares ownership with w while pointing at the interface, so any of the three entries keeps the
  // world alive.
  engine.setService<NavMotionProvider>(std::shared_ptr<NavMotionProvider>(w, w.get()));
  engine.setService<WalkableFloor>(std::shared_ptr<WalkableFloor>(w, w.get()));
  return *w;
}

}  // namespace sf
