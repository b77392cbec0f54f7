/*
 * Voxelises floor triangles with Recast, packs the result into a single Detour tile and answers
 * nearest-point and path queries on it. Both build, which makes a tile from geometry, and
 * fromData, which first checks stored bytes, end in fromTile, where the mesh, query and filter are
 * set up. Gate floor gets area ids of its own during the build, and findGatePolygons later maps
 * each gate to its polygons. Opening or closing a gate then only switches walk flags on the loaded
 * tile, which the shared filter reads, so nothing is rebuilt.
 */
#include "platform/nav/nav_mesh.h"

#include "platform/nav/nav_mesh_impl.h"
#include "platform/engine/math.h"

#include <glm/trigonometric.hpp>
#include <glm/vec2.hpp>

#include <DetourAlloc.h>
#include <DetourCommon.h>
#include <DetourNavMeshBuilder.h>
#include <Recast.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <limits>
#include <vector>

namespace sf {
namespace {

constexpr unsigned short kWalkFlag = 1;  // Detour's default filter skips polygons without flags
// Limits the product of the two sides, not each side. A square floor of 1000 m at 0.25 m cells is
// 4000 x 4000 and passes; one of 1100 m is 4400 x 4400 and is refused.
constexpr int kMaxGridCells = 4096 * 4096;
constexpr int kMaxVertsPerPoly = 6;
// Size of the query's node pool. A search that uses it up still succeeds, but with a path that
// stops short of the goal.
constexpr int kQueryNodes = 2048;
constexpr float kMaxCoordinate = 1.0e6f;  // metres; beyond this float cells lose meaning

// Keeps Recast's own error lines so a failed step can say why.
class BuildContext : public rcContext {
 public:
  // Recast calls doLog only while logging is enabled, so passing true is what makes lastError fill
  // at all.
  BuildContext() : rcContext(true) {}
  std::string lastError;

 protected:
  // Each error overwrites the one before, so a failed step reports the last line logged. The
  // message is copied because Recast's buffer does not outlive the call.
  void doLog(const rcLogCategory category, const char* msg, const int len) override {
    if (category == RC_LOG_ERROR) lastError.assign(msg, static_cast<std::size_t>(len));
  }
};

// Frees a Recast object with its matching function when the scope ends, so build can return from
// any failed step without cleaning up. It cannot be copied, which would free the object twice. The
// pointer may be null after a failed allocation, so p is tested before it is used.
template <class T, void (*Free)(T*)>
struct Owned {
  T* p;
  explicit Owned(T* ptr) : p(ptr) {}
  ~Owned() { Free(p); }
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
  T& operator*() const { return *p; }
  T* operator->() const { return p; }
};

bool finite(glm::vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
bool inRange(glm::vec3 v) {
  return finite(v) && std::fabs(v.x) <= kMaxCoordinate && std::fabs(v.y) <= kMaxCoordinate &&
         std::fabs(v.z) <= kMaxCoordinate;
}

Error failure(std::string why) { return Error("navigation mesh: " + std::move(why)); }

// Returns the first problem found, or an empty Status when there is none. The later steps index
// vertices and divide by the cell sizes without checking again, so build has to call this before
// anything else.
Status validate(const NavGeometry& g, const NavBuildSettings& s) {
  auto positive = [](float v) { return std::isfinite(v) && v > 0.0f; };
  auto nonNegative = [](float v) { return std::isfinite(v) && v >= 0.0f; };
  if (!positive(s.cellSize) || !positive(s.cellHeight))
    return Error("cell size and cell height must be positive");
  if (!positive(s.agentHeight)) return Error("agent height must be positive");
  if (!nonNegative(s.agentRadius) || !nonNegative(s.agentMaxClimb))
    return Error("agent radius and climb must not be negative");
  if (!std::isfinite(s.maxSlopeDegrees) || s.maxSlopeDegrees < 0.0f || s.maxSlopeDegrees >= 90.0f)
    return Error("max slope must lie in [0, 90) degrees");

  if (g.vertices.empty() || g.indices.empty()) return Error("no floor triangles given");
  if (g.indices.size() % 3 != 0)
    return Error("index count " + std::to_string(g.indices.size()) + " is not a multiple of 3");
  // Recast counts in int and every vertex becomes three floats, hence the division by 3 for
  // vertices but not for indices.
  if (g.vertices.size() > static_cast<std::size_t>(std::numeric_limits<int>::max() / 3) ||
      g.indices.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
    return Error("too many floor vertices or triangles");
  for (std::size_t i = 0; i < g.vertices.size(); ++i)
    if (!inRange(g.vertices[i]))
      return Error("vertex " + std::to_string(i) + " is not a finite point within a million metres");
  for (std::size_t i = 0; i < g.indices.size(); ++i)
    if (g.indices[i] >= g.vertices.size())
      return Error("triangle " + std::to_string(i / 3) + " refers to vertex " + std::to_string(g.indices[i]) +
                   " of " + std::to_string(g.vertices.size()));
  // Zero half extents are accepted here; markBox later skips a box without width or depth.
  auto boxes = [](const std::vector<NavBox>& list, const char* what) -> Status {
    for (std::size_t i = 0; i < list.size(); ++i) {
      const NavBox& b = list[i];
      if (!inRange(b.centre) || !inRange(b.halfExtents) || !std::isfinite(b.yaw) || b.halfExtents.x < 0.0f ||
          b.halfExtents.y < 0.0f || b.halfExtents.z < 0.0f)
        return Error(std::string(what) + " " + std::to_string(i) +
                     " needs a finite centre and yaw and non-negative half extents");
    }
    return {};
  };
  if (Status st = boxes(g.obstacles, "obstacle"); !st) return st;
  return boxes(g.gates, "gate");
}

// Walkable by slope whichever way the triangle is wound.
std::vector<unsigned char> walkableAreas(const std::vector<float>& v, const std::vector<int>& tris,
                                         float maxSlopeDegrees) {
  // The upward part of a unit normal is the cosine of the slope, so no angle has to be computed
  // per triangle. With a limit of 45 degrees minUp is about 0.707: a 30 degree slope gives 0.866
  // and is walkable, a 60 degree one gives 0.5 and is not.
  const float minUp = portable::cos(glm::radians(maxSlopeDegrees));
  std::vector<unsigned char> areas(tris.size() / 3, RC_NULL_AREA);
  for (std::size_t t = 0; t < areas.size(); ++t) {
    const float* a = &v[3 * static_cast<std::size_t>(tris[3 * t])];
    const float* b = &v[3 * static_cast<std::size_t>(tris[3 * t + 1])];
    const float* c = &v[3 * static_cast<std::size_t>(tris[3 * t + 2])];
    const glm::vec3 e0(b[0] - a[0], b[1] - a[1], b[2] - a[2]);
    const glm::vec3 e1(c[0] - a[0], c[1] - a[1], c[2] - a[2]);
    const glm::vec3 n(e0.y * e1.z - e0.z * e1.y, e0.z * e1.x - e0.x * e1.z, e0.x * e1.y - e0.y * e1.x);
    const float len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    // A triangle without area has a zero normal; testing the length first avoids dividing by zero
    // and leaves it unwalkable.
    if (len > 0.0f && std::fabs(n.y) / len >= minUp) areas[t] = RC_WALKABLE_AREA;
  }
  return areas;
}

// Gate footprints are marked with areas of their own, so that no polygon of the floor reaches
// into one: 1 to 62, between the null area and the walkable one.
constexpr int kGateAreas = RC_WALKABLE_AREA - 1;
// Ids repeat after 62 gates: gates 0 and 62 both get 1, gate 61 gets 62. An id therefore does not
// name a gate, and findGatePolygons goes by position instead.
unsigned char gateArea(std::size_t gate) { return static_cast<unsigned char>(1 + gate % kGateAreas); }

// A box's footprint on the floor, widened by `margin` on every side: its corners in order.
std::array<glm::vec2, 4> footprint(const NavBox& b, float margin) {
  // The margin is added in the box's own axes before turning, so a rotated box grows evenly along
  // its sides. The y of each returned vec2 holds world z.
  const float c = portable::cos(b.yaw), s = portable::sin(b.yaw);
  const float hx = b.halfExtents.x + margin, hz = b.halfExtents.z + margin;
  // Local x maps to (c, 0, -s), local z to (s, 0, c).
  std::array<glm::vec2, 4> out;
  const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  for (int i = 0; i < 4; ++i) {
    const float lx = corners[i][0] * hx, lz = corners[i][1] * hz;
    out[size_t(i)] = {b.centre.x + c * lx + s * lz, b.centre.z - s * lx + c * lz};
  }
  return out;
}

bool insideFootprint(const NavBox& b, float margin, glm::vec2 p) {
  const float c = portable::cos(b.yaw), s = portable::sin(b.yaw);
  const float dx = p.x - b.centre.x, dz = p.y - b.centre.z;
  // The inverse of the turn in footprint: the offset from the centre is brought back into the
  // box's axes, where the test is two plain comparisons. The two functions must keep the same yaw
  // convention, or gates would be marked in one place and looked up in another.
  const float lx = c * dx - s * dz, lz = s * dx + c * dz;
  return std::fabs(lx) <= b.halfExtents.x + margin && std::fabs(lz) <= b.halfExtents.z + margin;
}

// Marks the floor under a box (widened by `margin`) with `area`, where a standing agent's body
// would reach into the box.
void markBox(rcContext& ctx, const NavBox& b, float margin, float agentHeight, unsigned char area,
             rcCompactHeightfield& chf) {
  if (b.halfExtents.x <= 0.0f || b.halfExtents.z <= 0.0f) return;
  float verts[12];
  const std::array<glm::vec2, 4> corners = footprint(b, margin);
  for (int i = 0; i < 4; ++i) {
    verts[3 * i + 0] = corners[size_t(i)].x;
    verts[3 * i + 1] = b.centre.y;
    verts[3 * i + 2] = corners[size_t(i)].y;
  }
  // The range starts an agent's height below the box, because a floor there still puts the agent's
  // head into it. For a beam from 2.5 to 3.5 m and an agent of 1.8 m it runs from 0.7 to 3.5:
  // floor at 0 stays walkable underneath, floor at 1 does not.
  const float hmin = b.centre.y - b.halfExtents.y - agentHeight;
  const float hmax = b.centre.y + b.halfExtents.y;
  // Recast leaves spans that are already null as they are, so marking a gate cannot turn blocked
  // or eroded floor back into walkable floor.
  rcMarkConvexPolyArea(&ctx, verts, 4, hmin, hmax, area, chf);
}

// Cut before erosion, so the agent radius is kept clear around obstacles too; gates are marked
// after it, widened by that radius, which is the hole they leave once closed. The largest gates
// are marked first, so a small one that shares floor with a larger keeps polygons of its own.
void markGates(rcContext& ctx, const std::vector<NavBox>& gates, float radius, float agentHeight,
               rcCompactHeightfield& chf) {
  std::vector<std::size_t> order(gates.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  auto area = [&](std::size_t i) { return gates[i].halfExtents.x * gates[i].halfExtents.z; };
  // Later marks overwrite earlier ones, so descending order leaves the smaller gate on top. The
  // stable sort keeps gates of equal size in index order, which makes the result repeatable.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return area(a) > area(b); });
  for (std::size_t i : order) markBox(ctx, gates[i], radius, agentHeight, gateArea(i), chf);
}

// The navigation library trusts a tile's counts and indexes: bytes read back from a file are
// checked to be laid out as one this build packs, every index inside what it points into.
Status checkTile(std::span<const std::uint8_t> data) {
  // The upper limit is there because the size is passed on as an int when the tile is allocated
  // and loaded.
  if (data.size() < sizeof(dtMeshHeader) || data.size() > std::size_t(std::numeric_limits<int>::max()))
    return Error("too short");
  dtMeshHeader h;
  std::memcpy(&h, data.data(), sizeof h);
  if (h.magic != DT_NAVMESH_MAGIC || h.version != DT_NAVMESH_VERSION) return Error("another format");
  // Besides refusing negative counts, the cap of about a million keeps the int products in the
  // size sum below from overflowing.
  for (int n : {h.vertCount, h.polyCount, h.maxLinkCount, h.detailMeshCount, h.detailVertCount, h.detailTriCount,
                h.bvNodeCount, h.offMeshConCount})
    if (n < 0 || n > (1 << 20)) return Error("a count out of range");
  if (h.detailMeshCount != h.polyCount || h.offMeshConCount != 0 || h.offMeshBase != h.polyCount)
    return Error("counts that do not agree");
  // Adds up the sections in Detour's packing order, each rounded up to 4 bytes. Since the total
  // must equal the data size exactly, the copies taken below cannot run past the end.
  const std::size_t size = std::size_t(dtAlign4(sizeof(dtMeshHeader))) + dtAlign4(sizeof(float) * 3 * h.vertCount) +
                           dtAlign4(sizeof(dtPoly) * h.polyCount) + dtAlign4(sizeof(dtLink) * h.maxLinkCount) +
                           dtAlign4(sizeof(dtPolyDetail) * h.detailMeshCount) +
                           dtAlign4(sizeof(float) * 3 * h.detailVertCount) + dtAlign4(4 * h.detailTriCount) +
                           dtAlign4(sizeof(dtBVNode) * h.bvNodeCount);
  if (size != data.size()) return Error("a size that does not match its counts");
  // Copies of the parts that hold indexes, in the order the tile packs them.
  const std::uint8_t* at = data.data() + dtAlign4(sizeof(dtMeshHeader)) + dtAlign4(sizeof(float) * 3 * h.vertCount);
  // Copies one section into properly aligned storage, as the incoming bytes may start at any
  // address, then moves on by the padded size. The calls must follow the packing order, because
  // each starts where the one before ended.
  auto take = [&]<class T>(std::vector<T>& into, int count) {
    into.resize(static_cast<std::size_t>(count));
    if (count > 0) std::memcpy(into.data(), at, sizeof(T) * into.size());
    at += dtAlign4(int(sizeof(T)) * count);
  };
  std::vector<dtPoly> polys;
  std::vector<dtLink> links;
  std::vector<dtPolyDetail> details;
  std::vector<std::array<float, 3>> detailVerts;
  std::vector<std::array<unsigned char, 4>> detailTris;
  std::vector<dtBVNode> nodes;
  take(polys, h.polyCount);
  take(links, h.maxLinkCount);
  take(details, h.detailMeshCount);
  take(detailVerts, h.detailVertCount);
  take(detailTris, h.detailTriCount);
  take(nodes, h.bvNodeCount);
  for (std::size_t i = 0; i < polys.size(); ++i) {
    const dtPoly& p = polys[i];
    if (p.vertCount < 3 || p.vertCount > DT_VERTS_PER_POLYGON || p.getType() != DT_POLYTYPE_GROUND)
      return Error("a polygon out of range");
    // A neighbour is stored as its polygon index plus one, with 0 for none, so a value equal to
    // polyCount is still valid: among 10 polygons, 10 means polygon 9. Values with the
    // external-link bit name a tile side instead and are left out of the test.
    for (int k = 0; k < p.vertCount; ++k)
      if (p.verts[k] >= h.vertCount || (!(p.neis[k] & DT_EXT_LINK) && p.neis[k] > h.polyCount))
        return Error("a polygon corner or neighbour out of range");
    const dtPolyDetail& d = details[i];
    // A polygon without detail triangles has no closest point: the library reads through null.
    if (d.triCount == 0 || std::size_t(d.vertBase) + d.vertCount > detailVerts.size() ||
        std::size_t(d.triBase) + d.triCount > detailTris.size())
      return Error("a detail mesh out of range");
    // Detail triangles number the polygon's own corners first and its extra detail vertices after
    // them. With 5 corners and 2 extra vertices the valid indexes are 0 to 6.
    for (std::size_t t = d.triBase; t < std::size_t(d.triBase) + d.triCount; ++t)
      for (int k = 0; k < 3; ++k)
        if (detailTris[t][k] >= p.vertCount + d.vertCount) return Error("a detail triangle out of range");
  }
  for (std::size_t n = 0; n < nodes.size(); ++n) {
    // A leaf holds a polygon index; a negative value is how many nodes to skip when the box is
    // missed. Among 7 nodes, node 4 with -3 leads to 7, just past the last, which ends the walk
    // and is allowed; node 5 with -3 is refused. Widening before the negation keeps the smallest
    // int from overflowing.
    const int i = nodes[n].i;
    if (i >= 0 ? i >= h.polyCount : n + std::size_t(-std::int64_t(i)) > nodes.size())
      return Error("a bounding-volume node out of range");
  }
  return {};
}

}  // namespace

NavMesh::NavMesh(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
NavMesh::~NavMesh() = default;

std::span<const std::uint8_t> NavMesh::data() const { return impl_->data; }
int NavMesh::polygonCount() const { return impl_->polygonCount; }
glm::vec3 NavMesh::boundsMin() const { return impl_->boundsMin; }
glm::vec3 NavMesh::boundsMax() const { return impl_->boundsMax; }
const NavBuildSettings& NavMesh::settings() const { return impl_->settings; }

std::optional<glm::vec3> NavMesh::nearestPoint(glm::vec3 point, glm::vec3 searchHalfExtents) const {
  if (!finite(point) || !finite(searchHalfExtents)) return std::nullopt;
  const float centre[3] = {point.x, point.y, point.z};
  // Extents count by magnitude, so a negative one searches the same box as its positive.
  const float ext[3] = {std::fabs(searchHalfExtents.x), std::fabs(searchHalfExtents.y),
                        std::fabs(searchHalfExtents.z)};
  dtPolyRef ref = 0;
  float nearest[3];
  // Finding nothing within the extents is a success with a zero reference in Detour, so both the
  // status and the reference have to be tested.
  if (dtStatusFailed(impl_->query->findNearestPoly(centre, ext, &impl_->filter, &ref, nearest)) || ref == 0)
    return std::nullopt;
  return glm::vec3(nearest[0], nearest[1], nearest[2]);
}

std::vector<glm::vec3> NavMesh::findPath(glm::vec3 from, glm::vec3 to, glm::vec3 searchHalfExtents) const {
  return findPath(from, to, searchHalfExtents, searchHalfExtents);
}

// Snaps both ends to the mesh, finds the corridor of polygons between them, then pulls it straight
// into corner points. An empty result means an end had no mesh nearby or a step failed; an
// unreachable goal instead gives a path to the closest place found, so callers must compare the
// last point if arrival matters. The query's node pool is shared by all searches on this mesh, so
// they must not overlap in time even though the method is const.
std::vector<glm::vec3> NavMesh::findPath(glm::vec3 from, glm::vec3 to, glm::vec3 searchHalfExtents,
                                         glm::vec3 fromHalfExtents) const {
  std::vector<glm::vec3> out;
  if (!finite(from) || !finite(to) || !finite(searchHalfExtents) || !finite(fromHalfExtents)) return out;
  const float ext[3] = {std::fabs(searchHalfExtents.x), std::fabs(searchHalfExtents.y),
                        std::fabs(searchHalfExtents.z)};
  const float fromExt[3] = {std::fabs(fromHalfExtents.x), std::fabs(fromHalfExtents.y), std::fabs(fromHalfExtents.z)};
  const float a[3] = {from.x, from.y, from.z};
  const float b[3] = {to.x, to.y, to.z};
  dtPolyRef startRef = 0, endRef = 0;
  float start[3], end[3];
  dtNavMeshQuery* q = impl_->query;
  if (dtStatusFailed(q->findNearestPoly(a, fromExt, &impl_->filter, &startRef, start)) || startRef == 0) return out;
  if (dtStatusFailed(q->findNearestPoly(b, ext, &impl_->filter, &endRef, end)) || endRef == 0) return out;
  // Caps both the corridor and the corners on the stack. A longer corridor is cut at 256 polygons
  // and then handled as a partial path.
  constexpr int kMaxPolys = 256;
  dtPolyRef polys[kMaxPolys];
  int npolys = 0;
  if (dtStatusFailed(q->findPath(startRef, endRef, start, end, &impl_->filter, polys, &npolys, kMaxPolys)) ||
      npolys == 0)
    return out;
  float last[3] = {end[0], end[1], end[2]};
  if (polys[npolys - 1] != endRef)  // partial: stop at the closest point of the last polygon
    q->closestPointOnPoly(polys[npolys - 1], end, last, nullptr);
  float corners[kMaxPolys * 3];
  int ncorners = 0;
  if (dtStatusFailed(q->findStraightPath(start, last, polys, npolys, corners, nullptr, nullptr, &ncorners,
                                         kMaxPolys)))
    return out;
  out.reserve(static_cast<size_t>(ncorners));
  for (int i = 0; i < ncorners; ++i) out.emplace_back(corners[i * 3], corners[i * 3 + 1], corners[i * 3 + 2]);
  return out;
}

Result<std::shared_ptr<NavMesh>> NavMesh::build(const NavGeometry& geometry, const NavBuildSettings& settings) {
  if (Status st = validate(geometry, settings); !st) return failure(st.error().reason);

  std::vector<float> verts;
  verts.reserve(geometry.vertices.size() * 3);
  for (const glm::vec3& v : geometry.vertices) verts.insert(verts.end(), {v.x, v.y, v.z});
  const std::vector<int> tris(geometry.indices.begin(), geometry.indices.end());
  const int nverts = static_cast<int>(geometry.vertices.size());
  const int ntris = static_cast<int>(tris.size() / 3);

  rcConfig cfg{};
  cfg.cs = settings.cellSize;
  cfg.ch = settings.cellHeight;
  cfg.walkableSlopeAngle = settings.maxSlopeDegrees;
  // Rounding goes against the agent each time, so the mesh never promises more than it can do. At
  // 0.25 m cells a height of 1.8 m becomes 8 cells, a climb of 0.4 m becomes 1 and a radius of 0.3
  // m becomes 2.
  cfg.walkableHeight = static_cast<int>(std::ceil(settings.agentHeight / cfg.ch));
  cfg.walkableClimb = static_cast<int>(std::floor(settings.agentMaxClimb / cfg.ch));
  cfg.walkableRadius = static_cast<int>(std::ceil(settings.agentRadius / cfg.cs));
  cfg.maxEdgeLen = static_cast<int>(12.0f / cfg.cs);
  cfg.maxSimplificationError = 1.3f;
  // Both areas are in cells, so their real size follows the cell size: at 0.25 m, 64 cells are 4
  // square metres and 400 are 25. Isolated patches below the first are dropped; regions below the
  // second are merged into a neighbour where possible.
  cfg.minRegionArea = 8 * 8;
  cfg.mergeRegionArea = 20 * 20;
  cfg.maxVertsPerPoly = kMaxVertsPerPoly;
  cfg.detailSampleDist = cfg.cs * 6.0f;  // never 0: the packaged Recast crashes without detail samples
  cfg.detailSampleMaxError = cfg.ch;
  rcCalcBounds(verts.data(), nverts, cfg.bmin, cfg.bmax);
  cfg.bmax[1] += settings.agentHeight;  // space for the agent above the highest floor
  // Voxel tops round a floor up by as much as a whole cell. Starting the grid half a cell
  // low and lowering the result by as much puts the lowest floor back at its true height,
  // and any other within half a cell of it.
  const float heightBias = 0.5f * cfg.ch;
  cfg.bmin[1] -= heightBias;

  // Checked before the grid is allocated, since its memory grows with the product of both sides.
  // Doubles keep that product from overflowing.
  const double cellsX = std::ceil((cfg.bmax[0] - cfg.bmin[0]) / cfg.cs);
  const double cellsZ = std::ceil((cfg.bmax[2] - cfg.bmin[2]) / cfg.cs);
  if (cellsX < 1.0 || cellsZ < 1.0) return failure("the floor has no horizontal extent");
  if (cellsX * cellsZ > kMaxGridCells)
    return failure("the floor spans " + std::to_string(static_cast<long long>(cellsX)) + " x " +
                   std::to_string(static_cast<long long>(cellsZ)) + " cells; use a larger cell size");
  if ((cfg.bmax[1] - cfg.bmin[1]) / cfg.ch >= static_cast<float>(RC_SPAN_MAX_HEIGHT))
    return failure("the floor is too tall for the cell height");
  if (cfg.walkableHeight >= RC_SPAN_MAX_HEIGHT || cfg.walkableClimb >= RC_SPAN_MAX_HEIGHT ||
      cfg.walkableRadius > 255)
    return failure("agent size is too large for the cell size");
  rcCalcGridSize(cfg.bmin, cfg.bmax, cfg.cs, &cfg.width, &cfg.height);

  BuildContext ctx;
  auto stepFailed = [&](const char* step) {
    return failure(std::string(step) + " failed" + (ctx.lastError.empty() ? "" : ": " + ctx.lastError));
  };

  Owned<rcHeightfield, rcFreeHeightField> solid(rcAllocHeightfield());
  if (!solid.p || !rcCreateHeightfield(&ctx, *solid, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch))
    return stepFailed("allocating the height field");
  const std::vector<unsigned char> areas = walkableAreas(verts, tris, settings.maxSlopeDegrees);
  if (!rcRasterizeTriangles(&ctx, verts.data(), nverts, tris.data(), areas.data(), ntris, *solid, cfg.walkableClimb))
    return stepFailed("rasterising the floor");
  // The order matters: low steps within the climb are first made walkable, and then the ledge and
  // headroom filters take away spans beside a drop or under a low ceiling, including those just
  // added.
  rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *solid);
  rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid);
  rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *solid);

  Owned<rcCompactHeightfield, rcFreeCompactHeightfield> chf(rcAllocCompactHeightfield());
  if (!chf.p || !rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid, *chf))
    return stepFailed("compacting the height field");
  for (const NavBox& b : geometry.obstacles) markBox(ctx, b, 0.0f, settings.agentHeight, RC_NULL_AREA, *chf);
  if (cfg.walkableRadius > 0 && !rcErodeWalkableArea(&ctx, cfg.walkableRadius, *chf))
    return stepFailed("eroding by the agent radius");
  markGates(ctx, geometry.gates, settings.agentRadius, settings.agentHeight, *chf);
  // The regions grow from this distance field, so it has to be computed after the last change to
  // the areas.
  if (!rcBuildDistanceField(&ctx, *chf)) return stepFailed("building the distance field");
  if (!rcBuildRegions(&ctx, *chf, 0, cfg.minRegionArea, cfg.mergeRegionArea))
    return stepFailed("building regions");

  Owned<rcContourSet, rcFreeContourSet> cset(rcAllocContourSet());
  if (!cset.p || !rcBuildContours(&ctx, *chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *cset))
    return stepFailed("tracing contours");
  Owned<rcPolyMesh, rcFreePolyMesh> pmesh(rcAllocPolyMesh());
  if (!pmesh.p || !rcBuildPolyMesh(&ctx, *cset, cfg.maxVertsPerPoly, *pmesh))
    return stepFailed("building polygons");
  if (pmesh->npolys == 0) return failure("no walkable floor is left once obstacles and the agent radius are cut out");
  // Polygons store vertex numbers in 16 bits, and 0xffff is Recast's mark for an unused corner.
  if (pmesh->nverts >= 0xffff) return failure("too many vertices for one tile; use a larger cell size");
  Owned<rcPolyMeshDetail, rcFreePolyMeshDetail> dmesh(rcAllocPolyMeshDetail());
  if (!dmesh.p || !rcBuildPolyMeshDetail(&ctx, *pmesh, *chf, cfg.detailSampleDist, cfg.detailSampleMaxError, *dmesh))
    return stepFailed("building the detail mesh");

  // Must come before the tile is packed, which copies the flags. Gate polygons get the walk flag
  // too, so every gate starts open.
  for (int i = 0; i < pmesh->npolys; ++i)
    if (pmesh->areas[i] != RC_NULL_AREA) pmesh->flags[i] = kWalkFlag;

  dtNavMeshCreateParams params;
  // Zero leaves out everything not set below, such as off-mesh connections, which checkTile
  // requires to be absent.
  std::memset(&params, 0, sizeof(params));
  params.verts = pmesh->verts;
  params.vertCount = pmesh->nverts;
  params.polys = pmesh->polys;
  params.polyAreas = pmesh->areas;
  params.polyFlags = pmesh->flags;
  params.polyCount = pmesh->npolys;
  params.nvp = pmesh->nvp;
  params.detailMeshes = dmesh->meshes;
  params.detailVerts = dmesh->verts;
  params.detailVertsCount = dmesh->nverts;
  params.detailTris = dmesh->tris;
  params.detailTriCount = dmesh->ntris;
  params.walkableHeight = settings.agentHeight;
  params.walkableRadius = settings.agentRadius;
  params.walkableClimb = settings.agentMaxClimb;
  rcVcopy(params.bmin, pmesh->bmin);
  rcVcopy(params.bmax, pmesh->bmax);
  // Polygon vertices are stored in cells relative to bmin and move down with it. Detail vertices
  // are world coordinates, so they need the same shift one by one.
  params.bmin[1] -= heightBias;
  params.bmax[1] -= heightBias;
  for (int i = 0; i < dmesh->nverts; ++i) dmesh->verts[3 * i + 1] -= heightBias;
  params.cs = cfg.cs;
  params.ch = cfg.ch;
  params.buildBvTree = true;

  unsigned char* tile = nullptr;
  int tileSize = 0;
  if (!dtCreateNavMeshData(&params, &tile, &tileSize)) return failure("packing the tile failed");
  return fromTile(tile, tileSize, settings, geometry.gates);
}

Result<std::shared_ptr<NavMesh>> NavMesh::fromData(std::span<const std::uint8_t> data, const NavBuildSettings& settings,
                                                   std::span<const NavBox> gates) {
  if (Status st = checkTile(data); !st) return failure("not a tile of this build: " + st.error().reason);
  // Allocated with Detour's allocator because the mesh, or fromTile on failure, releases it with
  // dtFree. Copying also leaves the caller's bytes untouched when gates change flags.
  auto* tile = static_cast<unsigned char*>(dtAlloc(static_cast<int>(data.size()), DT_ALLOC_PERM));
  if (!tile) return failure("out of memory");
  std::memcpy(tile, data.data(), data.size());
  return fromTile(tile, static_cast<int>(data.size()), settings, gates);
}

// Takes over the tile, which must come from dtAlloc; callers must not free or use it afterwards,
// whatever the result.
Result<std::shared_ptr<NavMesh>> NavMesh::fromTile(unsigned char* tile, int tileSize, const NavBuildSettings& settings,
                                                   std::span<const NavBox> gates) {
  const auto& header = *reinterpret_cast<const dtMeshHeader*>(tile);
  auto impl = std::make_unique<Impl>();
  // A copy made before any gate moves. Flags change only in the tile the mesh holds, so data()
  // keeps returning the mesh as loaded.
  impl->data.assign(tile, tile + tileSize);
  impl->settings = settings;
  impl->polygonCount = header.polyCount;
  impl->boundsMin = glm::vec3(header.bmin[0], header.bmin[1], header.bmin[2]);
  impl->boundsMax = glm::vec3(header.bmax[0], header.bmax[1], header.bmax[2]);
  impl->mesh = dtAllocNavMesh();
  if (!impl->mesh) {
    dtFree(tile);
    return failure("out of memory");
  }
  // The mesh owns and frees the tile from here on.
  if (dtStatusFailed(impl->mesh->init(tile, tileSize, DT_TILE_FREE_DATA))) {
    // A failed init has not taken the tile, so it is still ours to free.
    dtFree(tile);
    return failure("loading the tile failed");
  }
  impl->query = dtAllocNavMeshQuery();
  if (!impl->query || dtStatusFailed(impl->query->init(impl->mesh, kQueryNodes)))
    return failure("setting up queries failed");
  impl->filter.setIncludeFlags(kWalkFlag);
  impl->filter.setExcludeFlags(0);

  std::shared_ptr<NavMesh> mesh(new NavMesh(std::move(impl)));
  mesh->findGatePolygons(gates);
  return mesh;
}

// Fills the gate tables, with all gates open and no polygon closed. Each gate's polygons are
// looked up once here, so that setGateClosed only has to walk a short list.
void NavMesh::findGatePolygons(std::span<const NavBox> gates) {
  Impl& m = *impl_;
  m.gatePolys.assign(gates.size(), {});
  m.gateClosed.assign(gates.size(), false);
  m.closedBy.assign(static_cast<std::size_t>(m.polygonCount), 0);
  const dtMeshTile* tile = static_cast<const dtNavMesh*>(m.mesh)->getTile(0);
  if (!tile || !tile->header || gates.empty()) return;
  const dtPolyRef base = m.mesh->getPolyRefBase(tile);
  // A polygon marked as a gate's floor lies in that footprint, give or take what tracing its
  // outline rounds off; where footprints overlap it lies in each of them.
  const float slack = 2.0f * m.settings.cellSize;
  for (int i = 0; i < tile->header->polyCount; ++i) {
    const dtPoly& p = tile->polys[i];
    // Ordinary floor is skipped even where it touches a footprint; only polygons that were marked
    // for some gate can be closed.
    if (p.getArea() == RC_WALKABLE_AREA || p.getArea() == RC_NULL_AREA || p.vertCount == 0) continue;
    glm::vec2 centre(0.0f);
    for (int k = 0; k < p.vertCount; ++k) {
      const float* v = &tile->verts[3 * p.verts[k]];
      centre += glm::vec2(v[0], v[2]);
    }
    centre /= float(p.vertCount);
    // There is no break after a match: overlapping floor carries the id of one gate only, yet
    // closing either gate has to block it. At 0.25 m cells the slack is 0.5 m beyond the agent
    // radius.
    for (std::size_t g = 0; g < gates.size(); ++g)
      if (insideFootprint(gates[g], m.settings.agentRadius + slack, centre)) m.gatePolys[g].push_back(base | dtPolyRef(i));
  }
}

std::size_t NavMesh::gateCount() const { return impl_->gatePolys.size(); }
bool NavMesh::gateClosed(std::size_t gate) const { return gate < impl_->gateClosed.size() && impl_->gateClosed[gate]; }

void NavMesh::setGateClosed(std::size_t gate, bool closed) {
  Impl& m = *impl_;
  // Ignoring a repeated state keeps the counts balanced: closing a gate twice would otherwise
  // count 2, and opening it once would leave its floor blocked. It also means gateMoves rises only
  // on a real change.
  if (gate >= m.gatePolys.size() || m.gateClosed[gate] == closed) return;
  m.gateClosed[gate] = closed;
  ++m.gateMoves;
  const dtMeshTile* tile = static_cast<const dtNavMesh*>(m.mesh)->getTile(0);
  const dtPolyRef base = m.mesh->getPolyRefBase(tile);
  for (dtPolyRef ref : m.gatePolys[gate]) {
    // Counts the closed gates over this polygon. The base holds the tile part of the reference, so
    // subtracting it leaves the polygon index. With two closed gates sharing a polygon the count
    // is 2; opening one leaves 1 and the floor stays blocked, opening the other gives 0 and
    // restores the flag.
    std::uint16_t& n = m.closedBy[static_cast<std::size_t>(ref - base)];
    n = closed ? std::uint16_t(n + 1) : std::uint16_t(n - 1);
    // Without the walk flag no filter of this mesh or its crowd lets anything onto it.
    m.mesh->setPolyFlags(ref, n > 0 ? 0 : kWalkFlag);
  }
}

void NavMesh::openAllGates() {
  // Goes through setGateClosed so that shared polygons are counted down properly; gates already
  // open cost nothing and do not raise gateMoves.
  for (std::size_t g = 0; g < gateCount(); ++g) setGateClosed(g, false);
}

}  // namespace sf
