#include "platform/nav/nav_crowd.h"

#include "platform/nav/nav_mesh_impl.h"

#include <DetourCommon.h>
#include <DetourCrowd.h>

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

namespace sf {
namespace {

constexpr float kInfinity = std::numeric_limits<float>::infinity();
constexpr int kMaxStraightPath = 128;
constexpr float kAvoidHorizon = 2.5f;     // seconds ahead that other agents are steered around
constexpr float kFinalApproach = 1.0f;    // metres of the last straight stretch walked without sampling
constexpr float kAvoidMargin = 0.5f;      // metres of clearance that always count as close
constexpr unsigned char kAlwaysFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OPTIMIZE_VIS |
                                       DT_CROWD_OPTIMIZE_TOPO | DT_CROWD_SEPARATION;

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
  };
  std::vector<Slot> slots;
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
    return slot(id) ? crowd->getEditableAgent(static_cast<int>(id.slot)) : nullptr;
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
      const dtCrowdAgent& other = *crowd->getAgent(ag.neis[i].idx);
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

  float remainingOf(std::size_t i) const {
    Slot::Measured& m = const_cast<Slot&>(slots[i]).remaining;
    const dtCrowdAgent& ag = *crowd->getAgent(static_cast<int>(i));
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
  impl.slots.resize(static_cast<std::size_t>(settings.maxAgents));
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
  ++impl_->count;
  auto& inUse = impl_->inUse;
  inUse.insert(std::lower_bound(inUse.begin(), inUse.end(), std::uint32_t(idx)), std::uint32_t(idx));
  return NavAgentId{static_cast<std::uint32_t>(idx), s.generation};
}

bool NavCrowd::removeAgent(NavAgentId id) {
  Impl::Slot* s = impl_->slot(id);
  if (!s) return false;
  impl_->crowd->removeAgent(static_cast<int>(id.slot));
  s->used = false;
  ++s->generation;
  --impl_->count;
  auto& inUse = impl_->inUse;
  inUse.erase(std::lower_bound(inUse.begin(), inUse.end(), id.slot));
  return true;
}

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
    const dtCrowdAgent* ag = impl_->crowd->getAgent(static_cast<int>(id.slot));
    return ag->targetState != DT_CROWDAGENT_TARGET_NONE && ag->targetState != DT_CROWDAGENT_TARGET_FAILED;
  }
  return impl_->request(id, *s, target);
}

bool NavCrowd::clearDestination(NavAgentId id) {
  Impl::Slot* s = impl_->slot(id);
  if (!s) return false;
  s->hasRequest = false;
  s->reached = false;
  return impl_->crowd->resetMoveTarget(static_cast<int>(id.slot));
}

bool NavCrowd::warp(NavAgentId id, glm::vec3 position) {
  Impl::Slot* s = impl_->slot(id);
  if (!s) return false;
  dtPolyRef ref = 0;
  float pos[3];
  if (!impl_->snap(position, ref, pos)) return false;
  dtCrowdAgent* ag = impl_->agent(id);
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
  dtCrowdAgentParams p = impl_->crowd->getAgent(static_cast<int>(id.slot))->params;
  p.maxSpeed = maxSpeed;
  impl_->crowd->updateAgentParameters(static_cast<int>(id.slot), &p);
  return true;
}

void NavCrowd::update(float dt) {
  if (!std::isfinite(dt) || dt <= 0.0f) return;
  for (const std::uint32_t i : impl_->inUse) {
    dtCrowdAgent& ag = *impl_->crowd->getEditableAgent(static_cast<int>(i));
    // On the last straight stretch the path has nothing left to shorten: the visibility
    // shortcut would cast a ray along the corridor it already walks.
    const bool lastStretch = ag.ncorners == 1 && (ag.cornerFlags[0] & DT_STRAIGHTPATH_END);
    ag.params.updateFlags = static_cast<unsigned char>(
        (lastStretch ? kAlwaysFlags & ~DT_CROWD_OPTIMIZE_VIS : kAlwaysFlags) |
        (impl_->wantsAvoidance(ag) ? DT_CROWD_OBSTACLE_AVOIDANCE : 0));
  }
  impl_->crowd->update(dt, nullptr);
  for (const std::uint32_t i : impl_->inUse) {
    Impl::Slot& s = impl_->slots[i];
    const dtCrowdAgent& ag = *impl_->crowd->getAgent(static_cast<int>(i));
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
