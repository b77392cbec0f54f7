#include "platform/nav/nav_crowd.h"

#include "platform/nav/nav_mesh_impl.h"

#include <DetourCommon.h>
#include <DetourCrowd.h>

#include <glm/geometric.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace sf {
namespace {

constexpr float kInfinity = std::numeric_limits<float>::infinity();
constexpr int kMaxStraightPath = 128;
constexpr float kAvoidHorizon = 2.5f;     // seconds ahead that other agents are steered around
constexpr float kFinalApproach = 1.0f;    // metres of the last straight stretch walked without sampling
constexpr float kAvoidMargin = 0.5f;      // metres of clearance that always count as close
// The crowd's own rules, as its update keeps them.
constexpr float kTopologyEvery = 0.5f;   // seconds an agent waits between two corridor shortenings
constexpr int kReplanLookahead = 10;     // polygons: a corridor shorter than this that ends off target is planned again
constexpr float kNearSlack = 0.05f;      // metres added to a neighbour range, for rounding
constexpr float kStillSpeed = 5e-5f;     // metres per second, well under what the crowd counts as standing
constexpr int kGridHandsOver = 32;       // agents a neighbour query takes from the grid at most
constexpr float kGridCells = 3.0f;       // the grid's cell size in largest agent radii
constexpr unsigned char kAlwaysFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OPTIMIZE_VIS |
                                       DT_CROWD_OPTIMIZE_TOPO | DT_CROWD_SEPARATION;

bool same(const float* a, const float* b, int n) { return std::memcmp(a, b, sizeof(float) * std::size_t(n)) == 0; }

// What an update reads of an agent of its own and writes back (the clocks aside).
struct Rest {
  bool taken = false;
  unsigned char targetState = 0;
  bool partial = false, targetReplan = false;
  dtPolyRef targetRef = 0;
  int ncorners = 0;
  float npos[3]{}, vel[3]{}, dvel[3]{}, nvel[3]{}, pos[3]{}, target[3]{}, centre[3]{}, targetPos[3]{};
  float desiredSpeed = 0.0f;
  float cornerVerts[DT_CROWDAGENT_MAX_CORNERS * 3]{};
  unsigned char cornerFlags[DT_CROWDAGENT_MAX_CORNERS]{};
  dtPolyRef cornerPolys[DT_CROWDAGENT_MAX_CORNERS]{};
  std::vector<dtPolyRef> path;

  void take(const dtCrowdAgent& ag) {
    taken = true;
    targetState = ag.targetState;
    partial = ag.partial;
    targetReplan = ag.targetReplan;
    targetRef = ag.targetRef;
    ncorners = ag.ncorners;
    dtVcopy(npos, ag.npos);
    dtVcopy(vel, ag.vel);
    dtVcopy(dvel, ag.dvel);
    dtVcopy(nvel, ag.nvel);
    dtVcopy(pos, ag.corridor.getPos());
    dtVcopy(target, ag.corridor.getTarget());
    dtVcopy(centre, ag.boundary.getCenter());
    dtVcopy(targetPos, ag.targetPos);
    desiredSpeed = ag.desiredSpeed;
    std::copy(ag.cornerVerts, ag.cornerVerts + 3 * ag.ncorners, cornerVerts);
    std::copy(ag.cornerFlags, ag.cornerFlags + ag.ncorners, cornerFlags);
    std::copy(ag.cornerPolys, ag.cornerPolys + ag.ncorners, cornerPolys);
    path.assign(ag.corridor.getPath(), ag.corridor.getPath() + ag.corridor.getPathCount());
  }
  bool matches(const dtCrowdAgent& ag) const {
    const dtPolyRef* p = ag.corridor.getPath();
    return taken && targetState == ag.targetState && partial == ag.partial && targetReplan == ag.targetReplan &&
           targetRef == ag.targetRef && ncorners == ag.ncorners && same(npos, ag.npos, 3) && same(vel, ag.vel, 3) &&
           same(dvel, ag.dvel, 3) && same(nvel, ag.nvel, 3) && same(pos, ag.corridor.getPos(), 3) &&
           same(target, ag.corridor.getTarget(), 3) && same(centre, ag.boundary.getCenter(), 3) &&
           same(targetPos, ag.targetPos, 3) && same(&desiredSpeed, &ag.desiredSpeed, 1) &&
           same(cornerVerts, ag.cornerVerts, 3 * ncorners) &&
           std::equal(cornerFlags, cornerFlags + ncorners, ag.cornerFlags) &&
           std::equal(cornerPolys, cornerPolys + ncorners, ag.cornerPolys) &&
           std::equal(path.begin(), path.end(), p, p + ag.corridor.getPathCount());
  }
};

bool finite(glm::vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
glm::vec3 toVec(const float* p) { return glm::vec3(p[0], p[1], p[2]); }
float distance(const float* a, const float* b) { return std::sqrt(dtVdistSqr(a, b)); }

void configureAvoidance(dtCrowd& crowd) {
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
  crowd.setObstacleAvoidanceParams(0, &p);
}

}  // namespace

struct NavCrowd::Impl {
  std::shared_ptr<const NavMesh> mesh;
  NavCrowdSettings settings;
  dtCrowd* crowd = nullptr;

  struct Slot {
    bool used = false;
    std::uint32_t generation = 0;
    NavAgentParams params;
    bool hasRequest = false;  // a destination was asked for (it may have been refused)
    glm::vec3 requested{0.0f};
    bool reached = false;
    // The path left, and what it was measured from: an agent standing in a queue asks every
    // frame, and its way changes far less often.
    struct Measured {
      bool valid = false;
      unsigned char targetState = 0;
      float from[3]{}, to[3]{}, corridorEnd[3]{};
      std::vector<dtPolyRef> corridor;
      float length = 0.0f;
    };
    Measured remaining;
    // Standing still: see park().
    bool touched = true;  // re-targeted, moved or re-tuned from outside since the last update
    bool atRest = false;  // the last update left it exactly as it found it
    bool parked = false;  // sits out the update now running
    float before[2]{};    // x and z where the last update found it
    Rest rest;
  };
  std::vector<Slot> slots;
  std::vector<dtCrowdAgent*> agents;  // the crowd's own, by slot: they stay where they are
  // Scratch of park(), by place in inUse: where each agent is and was, and who may sit out.
  std::vector<float> px, pz, bx, bz;
  std::vector<unsigned char> ok;
  std::vector<int> stays;                  // ok as it came in
  std::vector<std::size_t> fresh, next, kept;
  std::vector<std::array<float, 2>> gone;  // x and z of agents removed since the last update
  bool goneMany = false;                   // more than it keeps: nobody sits the next update out
  float lastDt = 0.0f;
  float cellSize = 0.0f;  // of the crowd's neighbour grid
  int resting = 0;        // agents that sat the last update out
  std::vector<std::uint32_t> inUse;  // the used slots, in order
  int count = 0;

  ~Impl() { dtFreeCrowd(crowd); }

  Slot* slot(NavAgentId id) {
    if (!id.valid() || id.slot >= slots.size()) return nullptr;
    Slot& s = slots[id.slot];
    return s.used && s.generation == id.generation ? &s : nullptr;
  }
  const Slot* slot(NavAgentId id) const { return const_cast<Impl*>(this)->slot(id); }
  dtCrowdAgent* agent(NavAgentId id) const {
    return slot(id) ? agents[id.slot] : nullptr;
  }

  bool snap(glm::vec3 p, dtPolyRef& ref, float out[3]) const {
    if (!finite(p)) return false;
    const float centre[3] = {p.x, p.y, p.z};
    const float ext[3] = {settings.searchHalfExtents.x, settings.searchHalfExtents.y, settings.searchHalfExtents.z};
    ref = 0;
    return dtStatusSucceed(crowd->getNavMeshQuery()->findNearestPoly(centre, ext, crowd->getFilter(0), &ref, out)) &&
           ref != 0;
  }

  bool request(NavAgentId id, Slot& s, glm::vec3 target) {
    s.touched = true;
    s.hasRequest = true;
    s.requested = target;
    s.reached = false;
    dtPolyRef ref = 0;
    float pos[3];
    const int idx = static_cast<int>(id.slot);
    if (!snap(target, ref, pos) || !crowd->requestMoveTarget(idx, ref, pos)) {
      crowd->resetMoveTarget(idx);
      return false;
    }
    return true;
  }

  float corridorLength(const dtCrowdAgent& ag) const {
    float pts[kMaxStraightPath * 3];
    int n = 0;
    const float* end = ag.corridor.getTarget();
    const dtStatus st = crowd->getNavMeshQuery()->findStraightPath(
        ag.npos, end, ag.corridor.getPath(), ag.corridor.getPathCount(), pts, nullptr, nullptr, &n,
        kMaxStraightPath);
    if (dtStatusFailed(st) || n == 0) return distance(ag.npos, end);
    float len = distance(ag.npos, pts);
    for (int i = 1; i < n; ++i) len += distance(&pts[3 * (i - 1)], &pts[3 * i]);
    return len + distance(&pts[3 * (n - 1)], end);  // non-zero only when the buffer ran out
  }

  // Velocity sampling also shies away from mesh edges as if they were walls one radius
  // off, though the mesh is already shrunk by the radius: an agent would crawl towards,
  // and never reach, a destination at the edge (a place beside a fixture). So sampling runs
  // only while another agent is close or closing in, and never on the last stretch; the
  // crowd's separation and collision pushes keep agents apart in between.
  bool wantsAvoidance(const dtCrowdAgent& ag) const {
    if (ag.targetState == DT_CROWDAGENT_TARGET_NONE || ag.targetState == DT_CROWDAGENT_TARGET_FAILED) return false;
    if (ag.ncorners > 0 && (ag.cornerFlags[ag.ncorners - 1] & DT_STRAIGHTPATH_END) &&
        dtVdist2DSqr(ag.npos, &ag.cornerVerts[3 * (ag.ncorners - 1)]) < kFinalApproach * kFinalApproach)
      return false;
    for (int i = 0; i < ag.nneis; ++i) {
      const dtCrowdAgent& other = *agents[static_cast<std::size_t>(ag.neis[i].idx)];
      const float d = std::sqrt(ag.neis[i].dist);
      const float gap = d - ag.params.radius - other.params.radius;
      if (gap < kAvoidMargin) return true;
      const float towards[2] = {other.npos[0] - ag.npos[0], other.npos[2] - ag.npos[2]};
      const float closing =
          (towards[0] * (ag.vel[0] - other.vel[0]) + towards[1] * (ag.vel[2] - other.vel[2])) / std::max(d, 1e-3f);
      if (closing > 0.0f && gap < closing * kAvoidHorizon) return true;
    }
    return false;
  }

  static bool countsForTopology(const dtCrowdAgent& ag) {
    return ag.state == DT_CROWDAGENT_STATE_WALKING && ag.targetState != DT_CROWDAGENT_TARGET_NONE &&
           ag.targetState != DT_CROWDAGENT_TARGET_VELOCITY && (ag.params.updateFlags & DT_CROWD_OPTIMIZE_TOPO);
  }

  // The agent whose corridor the coming update shortens: the first of those that waited longest.
  std::int64_t topologyTurn(float dt) const {
    std::int64_t turn = -1;
    float longest = 0.0f;
    for (const std::uint32_t i : inUse) {
      const dtCrowdAgent& ag = *agents[i];
      if (!countsForTopology(ag)) continue;
      const float waited = ag.topologyOptTime + dt;
      if (waited >= kTopologyEvery && (turn < 0 || waited > longest)) {
        turn = i;
        longest = waited;
      }
    }
    return turn;
  }

  // Could sit this update out, as far as the agent itself goes.
  bool restsAlone(const Slot& s, const dtCrowdAgent& ag, unsigned char flags, float dt) const {
    if (!settings.restStill || !s.atRest || s.touched || ag.state != DT_CROWDAGENT_STATE_WALKING ||
        flags != ag.params.updateFlags)
      return false;
    // A shorter or longer step only matters to an agent whose wish to move was cut by its acceleration.
    if (dt != lastDt && dtVlenSqr(ag.nvel) > kStillSpeed * kStillSpeed) return false;
    if (ag.targetState == DT_CROWDAGENT_TARGET_VALID)
      // A short corridor that ends off target is planned again now and then.
      return ag.corridor.getPathCount() >= kReplanLookahead || ag.corridor.getLastPoly() == ag.targetRef;
    return ag.targetState == DT_CROWDAGENT_TARGET_NONE;
  }

  // Agents standing still sit the update out. A group of agents that the last update left exactly
  // as it found them (they stood, pressed against each other or alone), that nobody touched since,
  // and that no other agent came near, left or moved beside, would come out of this update the
  // same again: each one's steering, collisions and moves depend only on the group then. They keep
  // their places in the neighbour grid in a state the crowd's update passes over, so the others
  // still see them, and only the clocks the update keeps move on. Queued and waiting customers
  // stand like this most of the time. The one agent whose turn it is for a corridor shortening
  // takes part, so the crowd's choice of it stays the same.
  void park(float dt) {
    const std::size_t n = inUse.size();
    px.resize(n);
    pz.resize(n);
    bx.resize(n);
    bz.resize(n);
    ok.resize(n);
    stays.resize(n);
    const std::int64_t turn = topologyTurn(dt);
    float reach = 0.0f;  // the widest neighbour range: who is near one is near the other
    std::size_t candidates = 0;
    for (std::size_t k = 0; k < n; ++k) {
      const std::uint32_t i = inUse[k];
      Slot& s = slots[i];
      dtCrowdAgent& ag = *agents[i];
      // On the last straight stretch the path has nothing left to shorten: the visibility
      // shortcut would cast a ray along the corridor it already walks.
      const bool lastStretch = ag.ncorners == 1 && (ag.cornerFlags[0] & DT_STRAIGHTPATH_END);
      const auto flags = static_cast<unsigned char>((lastStretch ? kAlwaysFlags & ~DT_CROWD_OPTIMIZE_VIS : kAlwaysFlags) |
                                                    (wantsAvoidance(ag) ? DT_CROWD_OBSTACLE_AVOIDANCE : 0));
      ok[k] = std::int64_t(i) != turn && restsAlone(s, ag, flags, dt);
      candidates += ok[k];
      ag.params.updateFlags = flags;
      px[k] = ag.npos[0];
      pz[k] = ag.npos[2];
      bx[k] = s.before[0];
      bz[k] = s.before[1];
      s.before[0] = px[k];
      s.before[1] = pz[k];
      reach = std::max(reach, ag.params.collisionQueryRange);
    }
    if (goneMany) std::fill(ok.begin(), ok.end(), 0);
    if (candidates > 0 && !goneMany) settleGroups(reach + kNearSlack);
    gone.clear();
    goneMany = false;
    resting = 0;
    for (std::size_t k = 0; k < n; ++k) {
      Slot& s = slots[inUse[k]];
      dtCrowdAgent& ag = *agents[inUse[k]];
      s.parked = ok[k];
      s.rest.taken = false;
      resting += s.parked;
      if (s.parked)
        ag.state = DT_CROWDAGENT_STATE_INVALID;
      else if (settings.restStill && ag.vel[0] == 0.0f && ag.vel[1] == 0.0f && ag.vel[2] == 0.0f &&
               (ag.targetState == DT_CROWDAGENT_TARGET_VALID || ag.targetState == DT_CROWDAGENT_TARGET_NONE))
        s.rest.take(ag);
    }
  }

  // Keeps ok only where every agent within reach, now or when the last update began, is ok too
  // (who moved, came or went is not), and where the neighbour grid hands over all that is near.
  void settleGroups(float reach) {
    const std::size_t n = inUse.size();
    const float r2 = reach * reach;
    for (std::size_t j = 0; j < n; ++j) stays[j] = ok[j];
    fresh.clear();
    kept.clear();
    // The grid hands over at most kGridHandsOver agents from the cells about a range: more
    // could be in the box round those cells.
    const float box = reach + cellSize + settings.maxAgentRadius;
    for (std::size_t k = 0; k < n; ++k) {
      if (!ok[k]) continue;
      const float x = px[k], z = pz[k];
      int spoilt = 0;
      int inBox = 0;
      for (std::size_t j = 0; j < n; ++j) {
        const float dx = px[j] - x, dz = pz[j] - z, ex = bx[j] - x, ez = bz[j] - z;
        spoilt |= (int(dx * dx + dz * dz <= r2) | int(ex * ex + ez * ez <= r2)) & (stays[j] ^ 1);
        inBox += (int(std::fabs(dx) <= box) & int(std::fabs(dz) <= box)) |
                 (int(std::fabs(ex) <= box) & int(std::fabs(ez) <= box));
      }
      for (const auto& g : gone) spoilt |= int((g[0] - x) * (g[0] - x) + (g[1] - z) * (g[1] - z) <= r2);
      spoilt |= int(inBox >= kGridHandsOver);
      if (spoilt) {
        ok[k] = 0;
        fresh.push_back(k);
      } else {
        kept.push_back(k);
      }
    }
    // Who stands near one that has to take part takes part too (agents at rest are where they were).
    while (!fresh.empty() && !kept.empty()) {
      next.clear();
      std::erase_if(kept, [&](std::size_t k) {
        for (const std::size_t f : fresh) {
          const float dx = px[f] - px[k], dz = pz[f] - pz[k];
          if (dx * dx + dz * dz <= r2) {
            ok[k] = 0;
            next.push_back(k);
            return true;
          }
        }
        return false;
      });
      fresh.swap(next);
    }
  }

  void unpark(float dt) {
    for (const std::uint32_t i : inUse) {
      Slot& s = slots[i];
      dtCrowdAgent& ag = *agents[i];
      s.touched = false;
      if (s.parked) {
        ag.state = DT_CROWDAGENT_STATE_WALKING;
        // The clocks the update moves on for every walking agent.
        ag.targetReplanTime += dt;
        if (countsForTopology(ag)) ag.topologyOptTime += dt;
      } else {
        s.atRest = s.rest.matches(ag);
      }
    }
    lastDt = dt;
  }

  float remainingOf(std::size_t i) const {
    Slot::Measured& m = const_cast<Slot&>(slots[i]).remaining;
    const dtCrowdAgent& ag = *agents[i];
    const dtPolyRef* path = ag.corridor.getPath();
    const int n = ag.corridor.getPathCount();
    auto same3 = [](const float* a, const float* b) { return a[0] == b[0] && a[1] == b[1] && a[2] == b[2]; };
    if (m.valid && m.targetState == ag.targetState && same3(m.from, ag.npos) && same3(m.to, ag.targetPos) &&
        same3(m.corridorEnd, ag.corridor.getTarget()) && std::equal(path, path + n, m.corridor.begin(), m.corridor.end()))
      return m.length;
    m.length = remaining(ag);
    m.valid = true;
    m.targetState = ag.targetState;
    dtVcopy(m.from, ag.npos);
    dtVcopy(m.to, ag.targetPos);
    dtVcopy(m.corridorEnd, ag.corridor.getTarget());
    m.corridor.assign(path, path + n);
    return m.length;
  }

  float remaining(const dtCrowdAgent& ag) const {
    switch (ag.targetState) {
      case DT_CROWDAGENT_TARGET_REQUESTING:
        // The corridor still belongs to the previous target.
        return distance(ag.npos, ag.targetPos);
      case DT_CROWDAGENT_TARGET_VALID:
      case DT_CROWDAGENT_TARGET_WAITING_FOR_QUEUE:
      case DT_CROWDAGENT_TARGET_WAITING_FOR_PATH:
        // A partial or unfinished corridor ends short of the target: the gap counts straight.
        return corridorLength(ag) + distance(ag.corridor.getTarget(), ag.targetPos);
      default:
        return kInfinity;
    }
  }
};

NavCrowd::NavCrowd() : impl_(std::make_unique<Impl>()) {}

Result<NavCrowd> NavCrowd::create(std::shared_ptr<const NavMesh> mesh, const NavCrowdSettings& settings) {
  if (!mesh) return Error("navigation crowd: no mesh");
  if (settings.maxAgents < 1) return Error("navigation crowd: maxAgents must be at least 1");
  if (!std::isfinite(settings.maxAgentRadius) || settings.maxAgentRadius <= 0.0f)
    return Error("navigation crowd: maxAgentRadius must be positive");
  if (!finite(settings.searchHalfExtents) || settings.searchHalfExtents.x <= 0.0f ||
      settings.searchHalfExtents.y <= 0.0f || settings.searchHalfExtents.z <= 0.0f)
    return Error("navigation crowd: search half extents must be positive");
  NavCrowd c;
  Impl& impl = *c.impl_;
  impl.mesh = std::move(mesh);
  impl.settings = settings;
  impl.crowd = dtAllocCrowd();
  if (!impl.crowd || !impl.crowd->init(settings.maxAgents, settings.maxAgentRadius, impl.mesh->impl_->mesh))
    return Error("navigation crowd: setting up the crowd failed");
  impl.crowd->getEditableFilter(0)->setIncludeFlags(impl.mesh->impl_->filter.getIncludeFlags());
  configureAvoidance(*impl.crowd);
  impl.cellSize = settings.maxAgentRadius * kGridCells;
  impl.slots.resize(static_cast<std::size_t>(settings.maxAgents));
  for (int i = 0; i < settings.maxAgents; ++i) impl.agents.push_back(impl.crowd->getEditableAgent(i));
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

  dtCrowdAgentParams p{};
  p.radius = params.radius;
  p.height = params.height;
  p.maxAcceleration = params.acceleration;
  p.maxSpeed = params.maxSpeed;
  p.collisionQueryRange = params.radius * 8.0f;
  p.pathOptimizationRange = params.radius * 30.0f;
  p.separationWeight = 2.0f;
  p.updateFlags = kAlwaysFlags;  // avoidance is switched per frame in update()
  p.obstacleAvoidanceType = 0;
  p.queryFilterType = 0;
  const int idx = impl_->crowd->addAgent(pos, &p);
  if (idx < 0) return refuse("the crowd is full");
  if (impl_->crowd->getAgent(idx)->state != DT_CROWDAGENT_STATE_WALKING) {
    impl_->crowd->removeAgent(idx);
    return refuse("no navigation mesh near the position");
  }
  Impl::Slot& s = impl_->slots[static_cast<std::size_t>(idx)];
  s.used = true;
  s.params = params;
  s.hasRequest = false;
  s.reached = false;
  s.remaining.valid = false;
  s.touched = true;
  s.atRest = false;
  s.parked = false;
  s.before[0] = pos[0];
  s.before[1] = pos[2];
  ++impl_->count;
  auto& inUse = impl_->inUse;
  inUse.insert(std::lower_bound(inUse.begin(), inUse.end(), std::uint32_t(idx)), std::uint32_t(idx));
  return NavAgentId{static_cast<std::uint32_t>(idx), s.generation};
}

bool NavCrowd::removeAgent(NavAgentId id) {
  Impl::Slot* s = impl_->slot(id);
  if (!s) return false;
  const float* at = impl_->agents[id.slot]->npos;
  if (impl_->gone.size() < impl_->slots.size())
    impl_->gone.push_back({at[0], at[2]});
  else
    impl_->goneMany = true;
  impl_->crowd->removeAgent(static_cast<int>(id.slot));
  s->used = false;
  ++s->generation;
  --impl_->count;
  auto& inUse = impl_->inUse;
  inUse.erase(std::lower_bound(inUse.begin(), inUse.end(), id.slot));
  return true;
}

int NavCrowd::restingAgents() const { return impl_->resting; }

bool NavCrowd::contains(NavAgentId id) const { return impl_->slot(id) != nullptr; }
int NavCrowd::agentCount() const { return impl_->count; }
int NavCrowd::capacity() const { return static_cast<int>(impl_->slots.size()); }

bool NavCrowd::setDestination(NavAgentId id, glm::vec3 destination) {
  Impl::Slot* s = impl_->slot(id);
  return s && impl_->request(id, *s, destination);
}

bool NavCrowd::followTarget(NavAgentId id, glm::vec3 target) {
  Impl::Slot* s = impl_->slot(id);
  if (!s) return false;
  if (s->hasRequest && glm::length(target - s->requested) <= s->params.retargetDistance) {
    const dtCrowdAgent* ag = impl_->agents[id.slot];
    return ag->targetState != DT_CROWDAGENT_TARGET_NONE && ag->targetState != DT_CROWDAGENT_TARGET_FAILED;
  }
  return impl_->request(id, *s, target);
}

bool NavCrowd::clearDestination(NavAgentId id) {
  Impl::Slot* s = impl_->slot(id);
  if (!s) return false;
  s->hasRequest = false;
  s->reached = false;
  s->touched = true;
  return impl_->crowd->resetMoveTarget(static_cast<int>(id.slot));
}

bool NavCrowd::warp(NavAgentId id, glm::vec3 position) {
  Impl::Slot* s = impl_->slot(id);
  if (!s) return false;
  dtPolyRef ref = 0;
  float pos[3];
  if (!impl_->snap(position, ref, pos)) return false;
  dtCrowdAgent* ag = impl_->agent(id);
  s->touched = true;
  ag->corridor.reset(ref, pos);
  ag->boundary.reset();
  ag->partial = false;
  ag->state = DT_CROWDAGENT_STATE_WALKING;
  ag->topologyOptTime = 0.0f;
  ag->targetReplanTime = 0.0f;
  ag->nneis = 0;
  ag->ncorners = 0;
  ag->desiredSpeed = 0.0f;
  dtVcopy(ag->npos, pos);
  dtVset(ag->disp, 0, 0, 0);
  dtVset(ag->dvel, 0, 0, 0);
  dtVset(ag->nvel, 0, 0, 0);
  dtVset(ag->vel, 0, 0, 0);
  // The old corridor is gone, so a destination has to be planned again from here.
  if (s->hasRequest && ag->targetState != DT_CROWDAGENT_TARGET_NONE && ag->targetState != DT_CROWDAGENT_TARGET_FAILED)
    impl_->request(id, *s, s->requested);
  return true;
}

bool NavCrowd::setMaxSpeed(NavAgentId id, float maxSpeed) {
  Impl::Slot* s = impl_->slot(id);
  if (!s || !std::isfinite(maxSpeed) || maxSpeed < 0.0f) return false;
  s->params.maxSpeed = maxSpeed;
  s->touched = true;
  dtCrowdAgentParams p = impl_->agents[id.slot]->params;
  p.maxSpeed = maxSpeed;
  impl_->crowd->updateAgentParameters(static_cast<int>(id.slot), &p);
  return true;
}

void NavCrowd::update(float dt) {
  if (!std::isfinite(dt) || dt <= 0.0f) return;
  impl_->park(dt);
  impl_->crowd->update(dt, nullptr);
  impl_->unpark(dt);
  for (const std::uint32_t i : impl_->inUse) {
    Impl::Slot& s = impl_->slots[i];
    if (s.parked) continue;  // nothing it is measured by has changed
    const dtCrowdAgent& ag = *impl_->agents[i];
    // The path is never shorter than the straight line, so most agents skip the path walk.
    s.reached = ag.targetState == DT_CROWDAGENT_TARGET_VALID &&
                distance(ag.npos, ag.targetPos) <= s.params.stoppingDistance &&
                impl_->remainingOf(i) <= s.params.stoppingDistance;
  }
}

glm::vec3 NavCrowd::position(NavAgentId id) const {
  const dtCrowdAgent* ag = impl_->agent(id);
  return ag ? toVec(ag->npos) : glm::vec3(0.0f);
}

glm::vec3 NavCrowd::velocity(NavAgentId id) const {
  const dtCrowdAgent* ag = impl_->agent(id);
  return ag ? toVec(ag->vel) : glm::vec3(0.0f);
}

float NavCrowd::speed(NavAgentId id) const { return glm::length(velocity(id)); }

float NavCrowd::maxSpeed(NavAgentId id) const {
  const Impl::Slot* s = impl_->slot(id);
  return s ? s->params.maxSpeed : 0.0f;
}

std::optional<glm::vec3> NavCrowd::destination(NavAgentId id) const {
  const dtCrowdAgent* ag = impl_->agent(id);
  if (!ag || ag->targetState == DT_CROWDAGENT_TARGET_NONE || ag->targetState == DT_CROWDAGENT_TARGET_FAILED)
    return std::nullopt;
  return impl_->slot(id)->requested;
}

float NavCrowd::remainingDistance(NavAgentId id) const {
  return impl_->slot(id) ? impl_->remainingOf(id.slot) : kInfinity;
}

std::optional<bool> NavCrowd::remainingBelow(NavAgentId id, float d) const {
  const dtCrowdAgent* ag = impl_->agent(id);
  if (!ag) return std::nullopt;
  switch (ag->targetState) {
    case DT_CROWDAGENT_TARGET_REQUESTING:
    case DT_CROWDAGENT_TARGET_VALID:
    case DT_CROWDAGENT_TARGET_WAITING_FOR_QUEUE:
    case DT_CROWDAGENT_TARGET_WAITING_FOR_PATH:
      // Every way there is at least the straight line from here to the target.
      if (!(distance(ag->npos, ag->targetPos) < d)) return false;
      return impl_->remainingOf(id.slot) < d;
    default:
      return std::nullopt;
  }
}

bool NavCrowd::reached(NavAgentId id) const {
  const Impl::Slot* s = impl_->slot(id);
  return s && s->reached;
}

bool NavCrowd::pathPending(NavAgentId id) const {
  const dtCrowdAgent* ag = impl_->agent(id);
  return ag && (ag->targetState == DT_CROWDAGENT_TARGET_REQUESTING ||
                ag->targetState == DT_CROWDAGENT_TARGET_WAITING_FOR_QUEUE ||
                ag->targetState == DT_CROWDAGENT_TARGET_WAITING_FOR_PATH);
}

std::optional<glm::vec3> NavCrowd::nearestPoint(glm::vec3 point) const {
  dtPolyRef ref = 0;
  float pos[3];
  if (!impl_->snap(point, ref, pos)) return std::nullopt;
  return toVec(pos);
}

const NavMesh& NavCrowd::mesh() const { return *impl_->mesh; }

}  // namespace sf
