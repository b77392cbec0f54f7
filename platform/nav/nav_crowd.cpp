#include "platform/nav/nav_crowd.h"

// Index
//   settings        avoidance and corner lookahead
//   Agent           one agent: its corridor, corners, standing and walking
//   NavCrowd::Impl  the neighbour grid; standing and walking; destinations; the update
//                   (corners, steering, avoidance, moving, standing agents as posts); measuring
//   NavCrowd        the public calls, each through Impl

#include "platform/nav/nav_mesh_impl.h"

#include <DetourCommon.h>
#include <DetourLocalBoundary.h>
#include <DetourObstacleAvoidance.h>
#include <DetourPathCorridor.h>

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace sf {
namespace {

constexpr float kInfinity = std::numeric_limits<float>::infinity();
constexpr int kMaxPath = 256;          // polygons a corridor holds
constexpr int kMaxCorners = 4;         // corners of the straight path an agent steers by
constexpr int kMaxNeighbours = 6;      // nearest others an agent looks at
constexpr int kSearchNodes = 2048;     // of a path search: more than the floors have polygons
constexpr int kMaxStraightPath = 128;  // corners of a measured remaining path
constexpr int kAvoidCircles = 6, kAvoidSegments = 8;
constexpr float kAvoidHorizon = 2.5f;   // seconds ahead that other agents are steered around
constexpr float kFinalApproach = 1.0f;  // metres of the last straight stretch walked without sampling
constexpr float kAvoidMargin = 0.5f;    // metres of clearance from one walking that always count as close
constexpr float kPostMargin = 0.05f;    // metres of clearance kept from one standing
constexpr float kTopologyEvery = 1.0f;  // seconds an agent waits between two corridor shortenings
constexpr int kReplanLookahead = 10;    // polygons: a partial corridor shorter than this is planned again
constexpr float kReplanEvery = 1.0f;    // seconds between two plans of a partial corridor
// Corners are found again when the corridor or target changes, near the next corner (where the
// way turns) and otherwise only this often: walking straight on, the corners stay where they are.
constexpr float kCornersEvery = 0.5f;
constexpr float kNearCorner = 0.5f;  // metres
constexpr float kPassed = 0.01f;     // metres: a corner this near is passed
constexpr float kSlowDown = 2.0f;    // agent radii before the end over which it slows to a stop
constexpr float kSeparationWeight = 2.0f;
constexpr float kCollisionResolve = 0.7f;  // share of an overlap undone per pass
constexpr int kCollisionPasses = 4;
constexpr float kWakeOverlap = 0.005f;  // metres one walking may press into one standing before it makes way
constexpr float kMoving = 1e-4f;       // metres per second below which an agent is at rest
constexpr unsigned kNoCell = 0xffffffffu;
constexpr float kSnapNear = 0.5f;  // metres: half the width of the column a point is first looked for in

float dist2D(const float* a, const float* b) { return std::sqrt(dtVdist2DSqr(a, b)); }
float distance(const float* a, const float* b) { return std::sqrt(dtVdistSqr(a, b)); }
bool finite(glm::vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
glm::vec3 toVec(const float* p) { return glm::vec3(p[0], p[1], p[2]); }

dtObstacleAvoidanceParams avoidanceParams() {
  // A light sampling pattern: enough to pass each other in aisles, cheap enough for a full mall.
  dtObstacleAvoidanceParams p{};
  p.velBias = 0.5f;
  p.weightDesVel = 2.0f;
  p.weightCurVel = 0.75f;
  p.weightSide = 0.75f;
  p.weightToi = 2.5f;
  p.horizTime = kAvoidHorizon;
  p.gridSize = 33;
  p.adaptiveDivs = 5;
  p.adaptiveRings = 2;
  p.adaptiveDepth = 1;
  return p;
}

enum class Target : unsigned char { none, requesting, valid, failed };

struct Agent {
  bool used = false;
  std::uint32_t generation = 0;
  NavAgentParams params;
  float collisionRange = 0.0f, pathOptimizationRange = 0.0f;

  dtPathCorridor corridor;
  dtLocalBoundary boundary;
  float npos[3]{}, vel[3]{}, dvel[3]{}, nvel[3]{}, disp[3]{};
  float desiredSpeed = 0.0f;

  Target target = Target::none;
  dtPolyRef targetRef = 0;
  float targetPos[3]{};
  bool partial = false;
  bool pending = false;  // in the list the next update plans
  float replanTime = 0.0f, topologyTime = 0.0f;
  bool hasRequest = false;  // a destination was asked for (it may have been refused)
  glm::vec3 requested{0.0f};
  bool reached = false;

  int ncorners = 0;
  float cornerVerts[kMaxCorners * 3]{};
  unsigned char cornerFlags[kMaxCorners]{};
  dtPolyRef cornerPolys[kMaxCorners]{};
  bool cornersStale = true;
  float cornersAge = 0.0f;
  dtPolyRef cornersFirst = 0;  // the corridor they were found on
  int cornersCount = 0;

  // The polygon it is on, kept for the step that stays inside it (most steps do): its corners,
  // and its height where it is flat.
  dtPolyRef onPoly = 0;
  int onEdges = 0;
  float onEdge[DT_VERTS_PER_POLYGON * 3]{};  // per edge ex, ez, k: inside where ex x + ez z >= k
  bool onFlat = false;
  float onHeight = 0.0f;
  bool corridorBehind = false;  // the corridor's own position lags behind npos, inside its first polygon

  int nneis = 0;
  std::uint32_t neis[kMaxNeighbours]{};
  float neiDist[kMaxNeighbours]{};

  bool standing = false;
  std::uint32_t walkIndex = 0;      // in the walkers while walking
  std::uint32_t bucket = kNoCell;   // in the standing grid while standing
  std::uint32_t inBucket = 0;
  int cellX = 0, cellZ = 0;         // the cell it was sorted into last
  bool wake = false;                // pressed into while standing: walks from the next update
  bool touching = false, shoved = false;  // of the collision passes: overlapped someone in this pass, in the last

  // The path left, and what it was measured from: an agent standing in a queue is asked every
  // frame, and its way changes far less often.
  struct Measured {
    bool valid = false;
    Target target = Target::none;
    float from[3]{}, to[3]{}, corridorEnd[3]{};
    std::vector<dtPolyRef> corridor;
    float length = 0.0f;
    bool standing = false;  // measured while standing, where it still stands
  } remaining;
};

std::uint32_t hashCell(int x, int z) {
  return (std::uint32_t(x) * 73856093u) ^ (std::uint32_t(z) * 19349663u);
}

}  // namespace

struct NavCrowd::Impl {
  std::shared_ptr<const NavMesh> mesh;
  NavCrowdSettings settings;
  dtNavMeshQuery* query = nullptr;
  dtQueryFilter filter;
  dtObstacleAvoidanceQuery* avoidance = nullptr;
  dtObstacleAvoidanceParams avoid = avoidanceParams();
  std::unique_ptr<Agent[]> agents;
  std::uint32_t capacity = 0;
  int count = 0;
  std::vector<std::uint32_t> walkers;  // the agents the update steers
  std::vector<std::uint32_t> pending;  // agents whose new destination the next update plans
  std::vector<std::uint32_t> woken;
  std::vector<dtPolyRef> path;         // scratch of a path search
  std::uint64_t gateMoves = 0;         // the mesh's gate moves the corridors were checked against
  float cell = 1.0f;                   // size of a neighbour cell (the widest reach of an agent)
  float invCell = 1.0f;

  // Those walking, sorted into cells afresh at every update: the grid grows with what moves.
  std::uint32_t movingMask = 0;
  std::vector<std::uint32_t> movingStart, movingItems, movingBucket;
  // Those standing, kept in their cells as they come and go.
  std::uint32_t standingMask = 0;
  std::vector<std::vector<std::uint32_t>> standingCells;
  int standingCount = 0;

  ~Impl() {
    dtFreeObstacleAvoidanceQuery(avoidance);
    dtFreeNavMeshQuery(query);
  }

  Agent* agent(NavAgentId id) {
    if (!id.valid() || id.slot >= capacity) return nullptr;
    Agent& a = agents[id.slot];
    return a.used && a.generation == id.generation ? &a : nullptr;
  }
  const Agent* agent(NavAgentId id) const { return const_cast<Impl*>(this)->agent(id); }

  bool snap(glm::vec3 p, dtPolyRef& ref, float out[3]) const {
    if (!finite(p)) return false;
    const float centre[3] = {p.x, p.y, p.z};
    // Most points lie on the mesh or next to it: a narrow column around them finds their
    // polygon among a few. Every polygon outside it is farther than its half width, so one found
    // nearer than that is the nearest.
    const float column[3] = {kSnapNear, settings.searchHalfExtents.y, kSnapNear};
    ref = 0;
    if (kSnapNear < std::min(settings.searchHalfExtents.x, settings.searchHalfExtents.z) &&
        dtStatusSucceed(query->findNearestPoly(centre, column, &filter, &ref, out)) && ref != 0 &&
        distance(centre, out) < kSnapNear)
      return true;
    const float ext[3] = {settings.searchHalfExtents.x, settings.searchHalfExtents.y, settings.searchHalfExtents.z};
    ref = 0;
    return dtStatusSucceed(query->findNearestPoly(centre, ext, &filter, &ref, out)) && ref != 0;
  }

  int cellOf(float v) const { return int(std::floor(v * invCell)); }

  // ---------------------------------------------------------------- standing and walking

  void standingInsert(std::uint32_t i) {
    Agent& a = agents[i];
    a.cellX = cellOf(a.npos[0]);
    a.cellZ = cellOf(a.npos[2]);
    a.bucket = hashCell(a.cellX, a.cellZ) & standingMask;
    auto& b = standingCells[a.bucket];
    a.inBucket = std::uint32_t(b.size());
    b.push_back(i);
    ++standingCount;
  }

  void standingErase(std::uint32_t i) {
    Agent& a = agents[i];
    auto& b = standingCells[a.bucket];
    const std::uint32_t last = b.back();
    b[a.inBucket] = last;
    agents[last].inBucket = a.inBucket;
    b.pop_back();
    a.bucket = kNoCell;
    --standingCount;
  }

  void walk(std::uint32_t i) {
    Agent& a = agents[i];
    if (!a.standing) return;
    standingErase(i);
    a.standing = false;
    a.remaining.standing = false;
    a.walkIndex = std::uint32_t(walkers.size());
    walkers.push_back(i);
  }

  void leaveWalkers(std::uint32_t i) {
    Agent& a = agents[i];
    const std::uint32_t last = walkers.back();
    walkers[a.walkIndex] = last;
    agents[last].walkIndex = a.walkIndex;
    walkers.pop_back();
  }

  void stand(std::uint32_t i) {
    Agent& a = agents[i];
    leaveWalkers(i);
    a.standing = true;
    dtVset(a.vel, 0, 0, 0);
    dtVset(a.dvel, 0, 0, 0);
    dtVset(a.nvel, 0, 0, 0);
    a.nneis = 0;
    standingInsert(i);
  }

  // ---------------------------------------------------------------- destinations

  bool request(std::uint32_t i, glm::vec3 to) {
    Agent& a = agents[i];
    a.hasRequest = true;
    a.requested = to;
    a.reached = false;
    if (!snap(to, a.targetRef, a.targetPos)) {
      resetTarget(a);
      return false;
    }
    a.target = Target::requesting;
    if (!a.pending) {
      a.pending = true;
      pending.push_back(i);
    }
    walk(i);
    return true;
  }

  static void resetTarget(Agent& a) {
    a.target = Target::none;
    a.targetRef = 0;
    a.partial = false;
    dtVset(a.dvel, 0, 0, 0);
  }

  // Plans every new destination at once: the floors are small, and a walker sets off on its
  // whole way at the first update.
  void plan(std::uint32_t i) {
    Agent& a = agents[i];
    a.pending = false;
    if (!a.used || a.target != Target::requesting) return;
    int n = 0;
    const dtStatus st = query->findPath(a.corridor.getFirstPoly(), a.targetRef, a.npos, a.targetPos, &filter,
                                        path.data(), &n, kMaxPath);
    if (dtStatusFailed(st) || n == 0) {
      a.target = Target::failed;
      return;
    }
    float end[3];
    dtVcopy(end, a.targetPos);
    a.partial = path[std::size_t(n - 1)] != a.targetRef;
    if (a.partial) {
      bool over = false;
      if (dtStatusFailed(query->closestPointOnPoly(path[std::size_t(n - 1)], a.targetPos, end, &over)))
        dtVcopy(end, a.npos);
    }
    a.corridor.setCorridor(end, path.data(), n);
    a.boundary.reset();
    a.target = Target::valid;
    a.replanTime = 0.0f;
    a.cornersStale = true;
  }

  // ---------------------------------------------------------------- the update

  void sortWalkers() {
    const std::size_t n = walkers.size();
    std::uint32_t buckets = 64;
    while (buckets < 2 * n) buckets <<= 1;
    movingMask = buckets - 1;
    movingStart.assign(buckets + 1, 0);
    movingBucket.resize(n);
    movingItems.resize(n);
    for (std::size_t k = 0; k < n; ++k) {
      Agent& a = agents[walkers[k]];
      a.cellX = cellOf(a.npos[0]);
      a.cellZ = cellOf(a.npos[2]);
      movingBucket[k] = hashCell(a.cellX, a.cellZ) & movingMask;
      ++movingStart[movingBucket[k] + 1];
    }
    for (std::uint32_t b = 0; b < buckets; ++b) movingStart[b + 1] += movingStart[b];
    std::vector<std::uint32_t>& fill = movingBucket;  // reused as the next free place of each bucket
    for (std::size_t k = 0; k < n; ++k) {
      const std::uint32_t b = fill[k];
      movingItems[movingStart[b]++] = walkers[k];
    }
    // The increments above moved every start to its end; shift back.
    for (std::uint32_t b = buckets; b > 0; --b) movingStart[b] = movingStart[b - 1];
    movingStart[0] = 0;
  }

  void consider(Agent& a, std::uint32_t self, std::uint32_t j, float range2) {
    if (j == self) return;
    const Agent& o = agents[j];
    if (std::fabs(a.npos[1] - o.npos[1]) >= (a.params.height + o.params.height) / 2) return;
    const float d = dtVdist2DSqr(a.npos, o.npos);
    if (d > range2) return;
    // Keep the nearest, nearest first; of two as near, the one that came into the crowd first
    // (so that the choice does not hang on the order the grid hands them over in).
    const auto before = [&](float dx, std::uint32_t x, float dy, std::uint32_t y) { return dx < dy || (dx == dy && x < y); };
    int k = a.nneis;
    if (k == kMaxNeighbours) {
      if (!before(d, j, a.neiDist[k - 1], a.neis[k - 1])) return;
      --k;
    } else {
      ++a.nneis;
    }
    while (k > 0 && before(d, j, a.neiDist[k - 1], a.neis[k - 1])) {
      a.neis[k] = a.neis[k - 1];
      a.neiDist[k] = a.neiDist[k - 1];
      --k;
    }
    a.neis[k] = j;
    a.neiDist[k] = d;
  }

  void findNeighbours(std::uint32_t self) {
    Agent& a = agents[self];
    a.nneis = 0;
    const float r = a.collisionRange;
    const int x0 = cellOf(a.npos[0] - r), x1 = cellOf(a.npos[0] + r);
    const int z0 = cellOf(a.npos[2] - r), z1 = cellOf(a.npos[2] + r);
    for (int z = z0; z <= z1; ++z)
      for (int x = x0; x <= x1; ++x) {
        const std::uint32_t h = hashCell(x, z);
        const std::uint32_t mb = h & movingMask;
        for (std::uint32_t k = movingStart[mb]; k < movingStart[mb + 1]; ++k) {
          const std::uint32_t j = movingItems[k];
          if (agents[j].cellX == x && agents[j].cellZ == z) consider(a, self, j, r * r);
        }
        if (standingCount == 0) continue;
        for (const std::uint32_t j : standingCells[h & standingMask])
          if (agents[j].cellX == x && agents[j].cellZ == z) consider(a, self, j, r * r);
      }
  }

  void findCorners(Agent& a) {
    catchUp(a);
    a.ncorners = a.corridor.findCorners(a.cornerVerts, a.cornerFlags, a.cornerPolys, kMaxCorners, query, &filter);
    // On the last straight stretch there is nothing left to shorten: the shortcut would cast a
    // ray along the corridor it already walks.
    const bool lastStretch = a.ncorners == 1 && (a.cornerFlags[0] & DT_STRAIGHTPATH_END);
    if (a.ncorners > 0 && !lastStretch) {
      const float* next = &a.cornerVerts[std::min(1, a.ncorners - 1) * 3];
      a.corridor.optimizePathVisibility(next, a.pathOptimizationRange, query, &filter);
    }
    a.cornersStale = false;
    a.cornersAge = 0.0f;
    a.cornersFirst = a.corridor.getFirstPoly();
    a.cornersCount = a.corridor.getPathCount();
  }

  // The corridor learns where the agent is: it lags behind while steps stay in one polygon.
  void catchUp(Agent& a) {
    if (!a.corridorBehind) return;
    a.corridorBehind = false;
    a.corridor.movePosition(a.npos, query, &filter);
    dtVcopy(a.npos, a.corridor.getPos());
  }

  void learnPoly(Agent& a, dtPolyRef ref) {
    a.onPoly = ref;
    a.onEdges = 0;
    a.onFlat = false;
    const dtMeshTile* tile = nullptr;
    const dtPoly* poly = nullptr;
    if (dtStatusFailed(mesh->impl_->mesh->getTileAndPolyByRef(ref, &tile, &poly)) ||
        poly->getType() != DT_POLYTYPE_GROUND)
      return;
    const int n = poly->vertCount;
    const auto v = [&](int i) { return &tile->verts[poly->verts[i % n] * 3]; };
    float lo = kInfinity, hi = -kInfinity, area = 0.0f;
    for (int i = 0; i < n; ++i) {
      lo = std::min(lo, v(i)[1]);
      hi = std::max(hi, v(i)[1]);
      area += v(i)[0] * v(i + 1)[2] - v(i + 1)[0] * v(i)[2];
    }
    // A polygon of the mesh is convex: inside is on the same side of every edge.
    const float side = area < 0.0f ? -1.0f : 1.0f;
    for (int i = 0; n >= 3 && i < n; ++i) {
      const float* p0 = v(i);
      const float* p1 = v(i + 1);
      const float dx = p1[0] - p0[0], dz = p1[2] - p0[2];
      a.onEdge[i * 3] = -side * dz;
      a.onEdge[i * 3 + 1] = side * dx;
      a.onEdge[i * 3 + 2] = side * (dx * p0[2] - dz * p0[0]);
    }
    a.onEdges = n >= 3 ? n : 0;
    if (tile->detailMeshes) {
      const dtPolyDetail& d = tile->detailMeshes[poly - tile->polys];
      for (unsigned j = 0; j < d.vertCount; ++j) {
        const float y = tile->detailVerts[(d.vertBase + j) * 3 + 1];
        lo = std::min(lo, y);
        hi = std::max(hi, y);
      }
    }
    a.onFlat = hi - lo < 1e-4f;
    a.onHeight = lo;
  }

  static bool insidePoly(const Agent& a) {
    for (int i = 0; i < a.onEdges; ++i) {
      const float* e = &a.onEdge[i * 3];
      if (e[0] * a.npos[0] + e[1] * a.npos[2] < e[2]) return false;
    }
    return true;
  }

  // Keeps a step on the mesh. One that stays inside the polygon it started on changes nothing
  // of the corridor, so only the height is looked at (on a flat polygon, not even that).
  void moveOnMesh(Agent& a) {
    const dtPolyRef first = a.corridor.getFirstPoly();
    if (first != a.onPoly) learnPoly(a, first);
    if (a.onEdges > 0 && insidePoly(a)) {
      float h = a.onHeight;
      if (a.onFlat || dtStatusSucceed(query->getPolyHeight(first, a.npos, &h))) {
        a.npos[1] = h;
        a.corridorBehind = true;
        return;
      }
    }
    a.corridorBehind = true;
    catchUp(a);
  }

  bool cornersDue(const Agent& a) const {
    if (a.cornersStale || a.cornersAge >= kCornersEvery || a.ncorners == 0) return true;
    if (a.cornersFirst != a.corridor.getFirstPoly() || a.cornersCount != a.corridor.getPathCount()) return true;
    // The end stays where it is; a corner to turn at may give way to the next one.
    return !(a.cornerFlags[0] & DT_STRAIGHTPATH_END) && dist2D(a.npos, a.cornerVerts) < kNearCorner;
  }

  // Metres to the end of the path, up to `range` (further counts as `range`); 0 once there.
  static float toGoal(const Agent& a, float range) {
    if (a.ncorners == 0) return 0.0f;
    const bool endInView = a.cornerFlags[a.ncorners - 1] & DT_STRAIGHTPATH_END;
    return endInView ? std::min(dist2D(a.npos, &a.cornerVerts[(a.ncorners - 1) * 3]), range) : range;
  }

  // Towards the next corner, already turning towards the one after it.
  static void steerDirection(const Agent& a, float dir[3]) {
    if (a.ncorners == 0) {
      dtVset(dir, 0, 0, 0);
      return;
    }
    const float* c0 = a.cornerVerts;
    const float* c1 = &a.cornerVerts[std::min(1, a.ncorners - 1) * 3];
    float d0[3] = {c0[0] - a.npos[0], 0, c0[2] - a.npos[2]};
    float d1[3] = {c1[0] - a.npos[0], 0, c1[2] - a.npos[2]};
    const float len0 = dtVlen(d0), len1 = dtVlen(d1);
    if (len1 > 0.001f) dtVscale(d1, d1, 1.0f / len1);
    dir[0] = d0[0] - d1[0] * len0 * 0.5f;
    dir[1] = 0;
    dir[2] = d0[2] - d1[2] * len0 * 0.5f;
    if (dtVlen(dir) > 1e-6f) dtVnormalize(dir);
  }

  // Velocity sampling also shies away from mesh edges as if they were walls one radius
  // off, though the mesh is already shrunk by the radius: an agent would crawl towards,
  // and never reach, a destination at the edge (a place beside a fixture). So sampling runs
  // only while another agent is close or closing in, and never on the last stretch; the
  // separation and collision pushes keep agents apart in between.
  bool wantsAvoidance(const Agent& a) const {
    if (a.target != Target::valid) return false;
    if (a.ncorners > 0 && (a.cornerFlags[a.ncorners - 1] & DT_STRAIGHTPATH_END) &&
        dtVdist2DSqr(a.npos, &a.cornerVerts[3 * (a.ncorners - 1)]) < kFinalApproach * kFinalApproach)
      return false;
    for (int i = 0; i < a.nneis; ++i) {
      const Agent& o = agents[a.neis[i]];
      if (o.standing) {
        if (runsInto(a, o)) return true;
        continue;
      }
      const float d = std::sqrt(a.neiDist[i]);
      const float gap = d - a.params.radius - o.params.radius;
      if (gap < kAvoidMargin) return true;
      const float towards[2] = {o.npos[0] - a.npos[0], o.npos[2] - a.npos[2]};
      const float closing =
          (towards[0] * (a.vel[0] - o.vel[0]) + towards[1] * (a.vel[2] - o.vel[2])) / std::max(d, 1e-3f);
      if (closing > 0.0f && gap < closing * kAvoidHorizon) return true;
    }
    return false;
  }

  // Whether the way `a` wants to go runs into `post` (standing) within the avoidance horizon.
  static bool runsInto(const Agent& a, const Agent& post) {
    const float* v = dtVlen(a.dvel) > kMoving ? a.dvel : a.vel;
    const float px = post.npos[0] - a.npos[0], pz = post.npos[2] - a.npos[2];
    const float reach = a.params.radius + post.params.radius + kPostMargin;
    const float pv = px * v[0] + pz * v[2], pp = px * px + pz * pz, vv = v[0] * v[0] + v[2] * v[2];
    if (pp <= reach * reach) return pv > 0.0f;
    if (pv <= 0.0f || vv <= 0.0f) return false;
    const float disc = pv * pv - vv * (pp - reach * reach);
    return disc >= 0.0f && (pv - std::sqrt(disc)) / vv < kAvoidHorizon;
  }

  void steer(Agent& a) {
    float dvel[3] = {0, 0, 0};
    float fade = 1.0f;
    if (a.target == Target::valid) {
      steerDirection(a, dvel);
      const float slow = a.params.radius * kSlowDown;
      fade = toGoal(a, slow) / slow;
      a.desiredSpeed = a.params.maxSpeed;
      dtVscale(dvel, dvel, a.desiredSpeed * fade);
    } else {
      // Going nowhere: it only slows to a stop (a new destination is planned before steering).
      a.desiredSpeed = 0.0f;
      dtVcopy(a.dvel, dvel);
      return;
    }
    // Keep a little apart from those near, less and less towards the end: one arriving at its
    // place beside another stands at it, instead of being held off it.
    float away[3] = {0, 0, 0};
    float w = 0.0f;
    const float range = a.collisionRange, inv = 1.0f / range;
    for (int j = 0; j < a.nneis; ++j) {
      const Agent& o = agents[a.neis[j]];
      float diff[3] = {a.npos[0] - o.npos[0], 0, a.npos[2] - o.npos[2]};
      const float d2 = dtVlenSqr(diff);
      if (d2 < 0.00001f || d2 > range * range) continue;
      const float d = std::sqrt(d2);
      const float weight = kSeparationWeight * (1.0f - (d * inv) * (d * inv));
      dtVmad(away, away, diff, weight / d);
      w += 1.0f;
    }
    if (w > 0.0001f) {
      dtVmad(dvel, dvel, away, fade / w);
      const float speed = dtVlen(dvel);
      if (speed > a.desiredSpeed && speed > 0.0f) dtVscale(dvel, dvel, a.desiredSpeed / speed);
    }
    dtVcopy(a.dvel, dvel);
  }

  void chooseVelocity(Agent& a) {
    if (!wantsAvoidance(a)) {
      dtVcopy(a.nvel, a.dvel);
      return;
    }
    // The walls near it are needed only here: looked up again once it has moved a quarter of its reach.
    if (dtVdist2DSqr(a.npos, a.boundary.getCenter()) > dtSqr(a.collisionRange * 0.25f))  // a reset one is far away
      a.boundary.update(a.corridor.getFirstPoly(), a.npos, a.collisionRange, query, &filter);
    avoidance->reset();
    for (int j = 0; j < a.nneis; ++j) {
      const Agent& o = agents[a.neis[j]];
      avoidance->addCircle(o.npos, o.params.radius, o.vel, o.dvel);
    }
    for (int j = 0; j < a.boundary.getSegmentCount(); ++j) {
      const float* s = a.boundary.getSegment(j);
      if (dtTriArea2D(a.npos, s, s + 3) < 0.0f) continue;
      avoidance->addSegment(s, s + 3);
    }
    avoidance->sampleVelocityAdaptive(a.npos, a.params.radius, a.desiredSpeed, a.vel, a.dvel, a.nvel, &avoid);
  }

  static void integrate(Agent& a, float dt) {
    const float maxDelta = a.params.acceleration * dt;
    float dv[3];
    dtVsub(dv, a.nvel, a.vel);
    const float ds = dtVlen(dv);
    if (ds > maxDelta) dtVscale(dv, dv, maxDelta / ds);
    dtVadd(a.vel, a.vel, dv);
    if (dtVlen(a.vel) > kMoving)
      dtVmad(a.npos, a.npos, a.vel, dt);
    else
      dtVset(a.vel, 0, 0, 0);
  }

  // Walkers push each other apart, each taking half of an overlap; one standing does not give
  // way, unless pressed into, when it walks from the next update on.
  void collide() {
    for (int pass = 0; pass < kCollisionPasses; ++pass) {
      for (const std::uint32_t i : walkers) {
        Agent& a = agents[i];
        // One that touched nobody in the last pass, beside neighbours none of whom moved, touches
        // nobody in this one either.
        bool again = pass == 0 || a.shoved;
        for (int j = 0; j < a.nneis && !again; ++j) again = agents[a.neis[j]].shoved;
        a.touching = again;
        dtVset(a.disp, 0, 0, 0);
        if (!again) continue;
        float w = 0.0f;
        for (int j = 0; j < a.nneis; ++j) {
          Agent& o = agents[a.neis[j]];
          float diff[3] = {a.npos[0] - o.npos[0], 0, a.npos[2] - o.npos[2]};
          const float reach = a.params.radius + o.params.radius;
          float d = dtVlenSqr(diff);
          if (d > reach * reach) continue;
          d = std::sqrt(d);
          float pen = reach - d;
          if (o.standing && pen > kWakeOverlap && !o.wake) {
            o.wake = true;
            woken.push_back(a.neis[j]);
          }
          if (d < 0.0001f) {
            // On top of each other: part sideways, each to its own side.
            if (i > a.neis[j])
              dtVset(diff, -a.dvel[2], 0, a.dvel[0]);
            else
              dtVset(diff, a.dvel[2], 0, -a.dvel[0]);
            pen = 0.01f;
          } else {
            pen = (1.0f / d) * (pen * 0.5f) * kCollisionResolve;
          }
          dtVmad(a.disp, a.disp, diff, pen);
          w += 1.0f;
        }
        if (w > 0.0001f) dtVscale(a.disp, a.disp, 1.0f / w);
        a.touching = w > 0.0f;
      }
      for (const std::uint32_t i : walkers) {
        Agent& a = agents[i];
        a.shoved = a.touching;
        dtVadd(a.npos, a.npos, a.disp);
      }
    }
    for (const std::uint32_t i : walkers) agents[i].shoved = false;
  }

  bool comesToRest(const Agent& a) const {
    if (a.vel[0] != 0.0f || a.vel[1] != 0.0f || a.vel[2] != 0.0f) return false;
    if (a.target == Target::none || a.target == Target::failed) return true;
    return a.target == Target::valid && a.ncorners == 0;
  }

  // A gate that closed takes its polygons out of the corridors that cross them: a walker would
  // press against the new hole for good. One that opened may free the way of one that stopped
  // short. Both plan their way again; the rest keep theirs.
  void followGates() {
    const std::uint64_t moves = mesh->impl_->gateMoves;
    if (moves == gateMoves) return;
    gateMoves = moves;
    for (std::uint32_t i = 0; i < capacity; ++i) {
      Agent& a = agents[i];
      if (!a.used || !a.hasRequest || a.target != Target::valid || a.reached) continue;
      if (a.partial || !a.corridor.isValid(a.corridor.getPathCount(), query, &filter)) request(i, a.requested);
    }
  }

  void update(float dt) {
    followGates();
    // Partial corridors are planned again as they run out (the rest of the way may have become known).
    for (const std::uint32_t i : walkers) {
      Agent& a = agents[i];
      a.replanTime += dt;
      a.topologyTime += dt;
      a.cornersAge += dt;
      if (a.target == Target::valid && a.partial && a.replanTime > kReplanEvery &&
          a.corridor.getPathCount() < kReplanLookahead)
        request(i, a.requested);
    }
    for (std::size_t k = 0; k < pending.size(); ++k) plan(pending[k]);
    pending.clear();
    // One corridor shortened per update: that of the walker that waited longest.
    Agent* longest = nullptr;
    for (const std::uint32_t i : walkers) {
      Agent& a = agents[i];
      if (a.target == Target::valid && a.topologyTime >= kTopologyEvery && !onLastStretch(a) &&
          (!longest || a.topologyTime > longest->topologyTime ||
           (a.topologyTime == longest->topologyTime && &a < longest)))
        longest = &a;
    }
    if (longest) {
      catchUp(*longest);
      longest->corridor.optimizePathTopology(query, &filter);
      longest->topologyTime = 0.0f;
      longest->cornersStale = true;
    }

    sortWalkers();
    for (const std::uint32_t i : walkers) {
      findNeighbours(i);
      Agent& a = agents[i];
      if (a.target == Target::valid) {
        if (cornersDue(a)) findCorners(a);
      } else {
        a.ncorners = 0;
      }
    }
    for (const std::uint32_t i : walkers) steer(agents[i]);
    for (const std::uint32_t i : walkers) chooseVelocity(agents[i]);
    for (const std::uint32_t i : walkers) integrate(agents[i], dt);
    collide();
    for (const std::uint32_t i : walkers) moveOnMesh(agents[i]);
    // Who came to rest stands from now on; who was pressed into walks.
    for (std::size_t k = 0; k < walkers.size();) {
      const std::uint32_t i = walkers[k];
      Agent& a = agents[i];
      if (a.target == Target::valid && a.ncorners > 0 && dist2D(a.npos, a.cornerVerts) < kPassed) findCorners(a);
      a.reached = a.target == Target::valid && distance(a.npos, a.targetPos) <= a.params.stoppingDistance &&
                  remainingOf(i) <= a.params.stoppingDistance;
      if (comesToRest(a))
        stand(i);  // the last walker takes its place in the list
      else
        ++k;
    }
    for (const std::uint32_t i : woken) {
      agents[i].wake = false;
      if (agents[i].used) walk(i);
    }
    woken.clear();
  }

  // ---------------------------------------------------------------- measuring

  float corridorLength(const Agent& a) const {
    float pts[kMaxStraightPath * 3];
    int n = 0;
    const float* end = a.corridor.getTarget();
    const dtStatus st = query->findStraightPath(a.npos, end, a.corridor.getPath(), a.corridor.getPathCount(), pts,
                                                nullptr, nullptr, &n, kMaxStraightPath);
    if (dtStatusFailed(st) || n == 0) return distance(a.npos, end);
    float len = distance(a.npos, pts);
    for (int i = 1; i < n; ++i) len += distance(&pts[3 * (i - 1)], &pts[3 * i]);
    return len + distance(&pts[3 * (n - 1)], end);  // non-zero only when the buffer ran out
  }

  static bool onLastStretch(const Agent& a) {
    if (a.cornersStale || a.cornersFirst != a.corridor.getFirstPoly() || a.cornersCount != a.corridor.getPathCount())
      return false;
    return a.ncorners == 0 || (a.ncorners == 1 && (a.cornerFlags[0] & DT_STRAIGHTPATH_END));
  }

  float remainingNow(const Agent& a) const {
    switch (a.target) {
      case Target::requesting:
        return distance(a.npos, a.targetPos);
      case Target::valid:
        // A partial corridor ends short of the target: the gap counts straight. On the last
        // stretch (the end in sight when the corners were found on this corridor) the way left
        // is the straight line to it.
        return (onLastStretch(a) ? distance(a.npos, a.corridor.getTarget()) : corridorLength(a)) +
               distance(a.corridor.getTarget(), a.targetPos);
      default:
        return kInfinity;
    }
  }

  float remainingOf(std::uint32_t i) const {
    Agent& a = agents[i];
    Agent::Measured& m = a.remaining;
    // Standing, nothing it is measured by changes but the target.
    if (m.valid && m.standing && m.target == a.target) return m.length;
    const dtPolyRef* p = a.corridor.getPath();
    const int n = a.corridor.getPathCount();
    auto same3 = [](const float* x, const float* y) { return x[0] == y[0] && x[1] == y[1] && x[2] == y[2]; };
    if (m.valid && m.target == a.target && same3(m.from, a.npos) && same3(m.to, a.targetPos) &&
        same3(m.corridorEnd, a.corridor.getTarget()) && std::equal(p, p + n, m.corridor.begin(), m.corridor.end())) {
      m.standing = a.standing;
      return m.length;
    }
    m.standing = a.standing;
    m.length = remainingNow(a);
    m.valid = true;
    m.target = a.target;
    dtVcopy(m.from, a.npos);
    dtVcopy(m.to, a.targetPos);
    dtVcopy(m.corridorEnd, a.corridor.getTarget());
    m.corridor.assign(p, p + n);
    return m.length;
  }
};

NavCrowd::NavCrowd() : impl_(std::make_unique<Impl>()) {}

Result<NavCrowd> NavCrowd::create(std::shared_ptr<const NavMesh> mesh, const NavCrowdSettings& settings) {
  if (!mesh) return Error("navigation crowd: no mesh");
  if (settings.maxAgents < 1 || settings.maxAgents > kMostCrowdAgents)
    return Error("navigation crowd: maxAgents must be 1 to " + std::to_string(kMostCrowdAgents));
  if (!std::isfinite(settings.maxAgentRadius) || settings.maxAgentRadius <= 0.0f)
    return Error("navigation crowd: maxAgentRadius must be positive");
  if (!finite(settings.searchHalfExtents) || settings.searchHalfExtents.x <= 0.0f ||
      settings.searchHalfExtents.y <= 0.0f || settings.searchHalfExtents.z <= 0.0f)
    return Error("navigation crowd: search half extents must be positive");
  NavCrowd c;
  Impl& impl = *c.impl_;
  impl.mesh = std::move(mesh);
  impl.settings = settings;
  impl.query = dtAllocNavMeshQuery();
  impl.avoidance = dtAllocObstacleAvoidanceQuery();
  if (!impl.query || dtStatusFailed(impl.query->init(impl.mesh->impl_->mesh, kSearchNodes)) || !impl.avoidance ||
      !impl.avoidance->init(kAvoidCircles, kAvoidSegments))
    return Error("navigation crowd: setting up the crowd failed");
  impl.filter.setIncludeFlags(impl.mesh->impl_->filter.getIncludeFlags());
  impl.capacity = std::uint32_t(settings.maxAgents);
  impl.agents = std::make_unique<Agent[]>(impl.capacity);
  for (std::uint32_t i = 0; i < impl.capacity; ++i)
    if (!impl.agents[i].corridor.init(kMaxPath)) return Error("navigation crowd: setting up the crowd failed");
  impl.path.resize(kMaxPath);
  impl.gateMoves = impl.mesh->impl_->gateMoves;
  // A cell as wide as the farthest an agent looks (eight of the widest radii).
  impl.cell = settings.maxAgentRadius * 4.0f;
  impl.invCell = 1.0f / impl.cell;
  std::uint32_t buckets = 64;
  while (buckets < 2 * impl.capacity) buckets <<= 1;
  impl.standingMask = buckets - 1;
  impl.standingCells.resize(buckets);
  impl.walkers.reserve(impl.capacity);
  return c;
}

NavCrowd::~NavCrowd() = default;
NavCrowd::NavCrowd(NavCrowd&&) noexcept = default;
NavCrowd& NavCrowd::operator=(NavCrowd&&) noexcept = default;

Result<NavAgentId> NavCrowd::addAgent(glm::vec3 position, const NavAgentParams& params) {
  auto refuse = [](const char* why) { return Error(why); };
  auto positive = [](float v) { return std::isfinite(v) && v > 0.0f; };
  auto nonNegative = [](float v) { return std::isfinite(v) && v >= 0.0f; };
  if (!positive(params.radius) || params.radius > impl_->settings.maxAgentRadius)
    return refuse("agent radius must be positive and within the crowd's maxAgentRadius");
  if (!positive(params.height)) return refuse("agent height must be positive");
  if (!nonNegative(params.maxSpeed) || !nonNegative(params.acceleration) ||
      !nonNegative(params.stoppingDistance) || !nonNegative(params.retargetDistance))
    return refuse("agent speed, acceleration and distances must not be negative");

  dtPolyRef ref = 0;
  float pos[3];
  if (!impl_->snap(position, ref, pos)) return refuse("no navigation mesh near the position");
  Impl& m = *impl_;
  std::uint32_t idx = 0;
  while (idx < m.capacity && m.agents[idx].used) ++idx;
  if (idx == m.capacity) return refuse("the crowd is full");
  Agent& a = m.agents[idx];
  a.used = true;
  a.params = params;
  a.collisionRange = params.radius * 8.0f;
  a.pathOptimizationRange = params.radius * 30.0f;
  a.corridor.reset(ref, pos);
  a.corridorBehind = false;
  a.onPoly = 0;
  a.boundary.reset();
  dtVcopy(a.npos, pos);
  dtVset(a.vel, 0, 0, 0);
  dtVset(a.dvel, 0, 0, 0);
  dtVset(a.nvel, 0, 0, 0);
  dtVset(a.disp, 0, 0, 0);
  a.desiredSpeed = 0.0f;
  Impl::resetTarget(a);
  a.pending = false;
  a.replanTime = a.topologyTime = a.cornersAge = 0.0f;
  a.hasRequest = false;
  a.reached = false;
  a.ncorners = 0;
  a.cornersStale = true;
  a.nneis = 0;
  a.standing = false;
  a.wake = false;
  a.remaining.valid = false;
  a.walkIndex = std::uint32_t(m.walkers.size());
  m.walkers.push_back(idx);
  ++m.count;
  return NavAgentId{idx, a.generation};
}

bool NavCrowd::removeAgent(NavAgentId id) {
  Agent* a = impl_->agent(id);
  if (!a) return false;
  if (a->standing)
    impl_->standingErase(id.slot);
  else
    impl_->leaveWalkers(id.slot);
  a->standing = false;
  a->used = false;
  ++a->generation;
  --impl_->count;
  return true;
}

int NavCrowd::standingAgents() const { return impl_->standingCount; }


bool NavCrowd::standing(NavAgentId id) const {
  const Agent* a = impl_->agent(id);
  return a && a->standing;
}

bool NavCrowd::contains(NavAgentId id) const { return impl_->agent(id) != nullptr; }
int NavCrowd::agentCount() const { return impl_->count; }
int NavCrowd::capacity() const { return int(impl_->capacity); }

bool NavCrowd::setDestination(NavAgentId id, glm::vec3 destination) {
  return impl_->agent(id) && impl_->request(id.slot, destination);
}

bool NavCrowd::followTarget(NavAgentId id, glm::vec3 target) {
  Agent* a = impl_->agent(id);
  if (!a) return false;
  if (a->hasRequest && glm::length(target - a->requested) <= a->params.retargetDistance)
    return a->target != Target::none && a->target != Target::failed;
  return impl_->request(id.slot, target);
}

bool NavCrowd::clearDestination(NavAgentId id) {
  Agent* a = impl_->agent(id);
  if (!a) return false;
  a->hasRequest = false;
  a->reached = false;
  Impl::resetTarget(*a);
  // The corridor of an agent going nowhere is the polygon it stands on.
  a->corridor.reset(a->corridor.getFirstPoly(), a->npos);
  a->corridorBehind = false;
  return true;
}

bool NavCrowd::warp(NavAgentId id, glm::vec3 position) {
  Agent* a = impl_->agent(id);
  if (!a) return false;
  dtPolyRef ref = 0;
  float pos[3];
  if (!impl_->snap(position, ref, pos)) return false;
  impl_->walk(id.slot);
  a->corridor.reset(ref, pos);
  a->corridorBehind = false;
  a->boundary.reset();
  a->partial = false;
  a->topologyTime = 0.0f;
  a->replanTime = 0.0f;
  a->nneis = 0;
  a->ncorners = 0;
  a->cornersStale = true;
  a->desiredSpeed = 0.0f;
  dtVcopy(a->npos, pos);
  dtVset(a->disp, 0, 0, 0);
  dtVset(a->dvel, 0, 0, 0);
  dtVset(a->nvel, 0, 0, 0);
  dtVset(a->vel, 0, 0, 0);
  // The old corridor is gone, so a destination has to be planned again from here.
  if (a->hasRequest && a->target != Target::none && a->target != Target::failed)
    impl_->request(id.slot, a->requested);
  return true;
}

bool NavCrowd::setMaxSpeed(NavAgentId id, float maxSpeed) {
  Agent* a = impl_->agent(id);
  if (!a || !std::isfinite(maxSpeed) || maxSpeed < 0.0f) return false;
  a->params.maxSpeed = maxSpeed;
  return true;
}

void NavCrowd::update(float dt) {
  if (!std::isfinite(dt) || dt <= 0.0f) return;
  impl_->update(dt);
}

glm::vec3 NavCrowd::position(NavAgentId id) const {
  const Agent* a = impl_->agent(id);
  return a ? toVec(a->npos) : glm::vec3(0.0f);
}

glm::vec3 NavCrowd::velocity(NavAgentId id) const {
  const Agent* a = impl_->agent(id);
  return a ? toVec(a->vel) : glm::vec3(0.0f);
}

float NavCrowd::speed(NavAgentId id) const { return glm::length(velocity(id)); }

float NavCrowd::maxSpeed(NavAgentId id) const {
  const Agent* a = impl_->agent(id);
  return a ? a->params.maxSpeed : 0.0f;
}

std::optional<glm::vec3> NavCrowd::destination(NavAgentId id) const {
  const Agent* a = impl_->agent(id);
  if (!a || a->target == Target::none || a->target == Target::failed) return std::nullopt;
  return a->requested;
}

float NavCrowd::remainingDistance(NavAgentId id) const {
  return impl_->agent(id) ? impl_->remainingOf(id.slot) : kInfinity;
}

std::optional<bool> NavCrowd::remainingBelow(NavAgentId id, float d) const {
  const Agent* a = impl_->agent(id);
  if (!a || a->target == Target::none || a->target == Target::failed) return std::nullopt;
  // Every way there is at least the straight line from here to the target.
  if (!(distance(a->npos, a->targetPos) < d)) return false;
  return impl_->remainingOf(id.slot) < d;
}

bool NavCrowd::reached(NavAgentId id) const {
  const Agent* a = impl_->agent(id);
  return a && a->reached;
}

bool NavCrowd::pathPending(NavAgentId id) const {
  const Agent* a = impl_->agent(id);
  return a && a->target == Target::requesting;
}

std::optional<glm::vec3> NavCrowd::nearestPoint(glm::vec3 point) const {
  dtPolyRef ref = 0;
  float pos[3];
  if (!impl_->snap(point, ref, pos)) return std::nullopt;
  return toVec(pos);
}

const NavMesh& NavCrowd::mesh() const { return *impl_->mesh; }

}  // namespace sf
