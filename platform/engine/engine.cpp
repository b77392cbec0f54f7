/*
 * Drives the game frame by frame: game time moves on, components get their hooks in a fixed order,
 * due routines and scheduled calls run, and scenes take over from one another. A component enters
 * through componentAttached, is livened when active, and gets its first activation from the queue
 * runStarts drains; the frame walks skip it until then. Hooks may change the lists being walked,
 * so leavers become null holes closed up in endFrame. Destroyed objects are marked at once but
 * purged only when neither inFrame_ nor starting_ is set. New scenes are staged aside and swapped
 * in by startStaged.
 */
#include "platform/engine/engine.h"

// Index
//   hooks       created, activated, first activations, frame and trigger hooks, quit
//   routines    timed routines and scheduled calls
//   frame       one frame: steps, hooks, routines, cameras, observers, frame-end calls, pause
//   objects     making, keeping and destroying objects and components
//   scenes      loads at once and in the background, aliases, the scene taking over

#include <algorithm>
#include <atomic>
#include <cmath>

#include "platform/engine/log.h"

namespace sf {

namespace {
Engine* g_current = nullptr;
// Slack for comparing times that are sums of many float deltas: a wait due at 2.0 still fires when
// the sum has come to 1.9999999999.
constexpr double kTimeEps = 1e-9;
}  // namespace

void Routine::promise_type::unhandled_exception() {
  // Rethrown to get at the message. The exception stops here, so a failing routine ends like a
  // finished one and the frame goes on.
  try {
    throw;
  } catch (const std::exception& e) {
    Log::errorf("routine failed: {}", e.what());
  } catch (...) {
    Log::error("routine failed");
  }
}

Engine::Engine() : previous_(g_current) {
  g_current = this;
  Log::setGameTime(0.0);
}

Engine::~Engine() {
  // Coroutine frames go first, while the components they may refer to still exist; the scene and
  // the kept objects follow.
  for (auto& r : routines_)
    if (r.handle) r.handle.destroy();
  routines_.clear();
  scheduled_.clear();
  frameEnd_.clear();
  load_.reset();
  building_.reset();
  scene_.reset();
  kept_.clear();
  // An engine that is no longer the current one leaves g_current alone, so engines may end in a
  // different order from the one they began in.
  if (g_current == this) {
    g_current = previous_;
    // The engine before may be gone too: its next frame says its time again.
    Log::clearGameTime();
  }
}

Engine* Engine::current() { return g_current; }

// ---------------------------------------------------------------- hooks

void Engine::componentAttached(Component* c) {
  SceneObject& o = c->object();
  // Filed under the exact dynamic type, not its bases. The pointer is kept so that forgetComponent
  // needs no lookup.
  c->typeList_ = &byType_[std::type_index(typeid(*c))];
  c->typeList_->push_back(c);
  const bool running = o.keep_ || (o.scene_ && o.scene_->running());
  if (!running) return;  // the scene's start runs the hooks
  // Set before the hook, so that the creation loop in startStaged passes over a component that was
  // attached while the scene was already running.
  c->created_ = true;
  c->onCreated();
  // Looked at after onCreated, which may itself have switched the object or component on or off;
  // live_ keeps it from being activated twice.
  if (o.activeInHierarchy_ && c->enabled_ && !c->live_) liven(c);
}

void Engine::liven(Component* c) {
  c->live_ = true;
  if (c->frameSlot_ < 0 && c->frameHooks_) {
    c->frameSlot_ = int(frameList_.size());
    frameList_.push_back(c);
    stepHooked_ += c->hasHook(Component::kPhysicsStepHook);
    if (c->hasHook(Component::kFrameHook)) joinWalk(frameWalk_, &Component::onFrameSlot_, c);
    if (c->hasHook(Component::kLateFrameHook)) joinWalk(lateWalk_, &Component::lateSlot_, c);
  }
  // started_ lasts for the component's life and startPending_ while it is queued, so switching off
  // and on again neither repeats the first activation nor queues it twice. onActivated runs now,
  // ahead of onFirstActivated.
  if (!c->started_ && !c->startPending_) {
    c->startPending_ = true;
    startQueue_.push_back(c);
  }
  c->onActivated();
}

void Engine::leaveFrameList(Component* c) {
  if (c->frameSlot_ < 0) return;
  stepHooked_ -= c->hasHook(Component::kPhysicsStepHook);
  frameList_[c->frameSlot_] = nullptr;  // the walks step over it; the list closes up after the frame
  c->frameSlot_ = -1;
  ++frameHoles_;
  leaveHookWalks(c, Component::kFrameHooks);
}

void Engine::leaveHookWalks(Component* c, uint8_t hooks) {
  if (hooks & Component::kFrameHook) leaveWalk(frameWalk_, &Component::onFrameSlot_, c);
  if (hooks & Component::kLateFrameHook) leaveWalk(lateWalk_, &Component::lateSlot_, c);
}

// The slot is the component's own index in the list, passed as a pointer to member so that the
// same code serves the frame and the late walk.
void Engine::joinWalk(HookWalk& w, int Component::*slot, Component* c) {
  c->*slot = int(w.list.size());
  w.list.push_back(c);
}

void Engine::leaveWalk(HookWalk& w, int Component::*slot, Component* c) {
  if (c->*slot < 0) return;
  // Nulled rather than erased: a walk in progress goes by index, and erasing would make it miss
  // the next component.
  w.list[size_t(c->*slot)] = nullptr;
  c->*slot = -1;
  ++w.holes;
}

void Engine::compactWalk(HookWalk& w, int Component::*slot) {
  if (w.holes == 0) return;
  // Closes the holes in place and keeps the order: [A, null, C] becomes [A, C] and C's slot goes
  // from 2 to 1. Must not run during a walk, whose index would then point past its place.
  size_t k = 0;
  for (Component* c : w.list) {
    if (!c) continue;
    c->*slot = int(k);
    w.list[k++] = c;
  }
  w.list.resize(k);
  w.holes = 0;
}

void Engine::unliven(Component* c) {
  // Cleared before anything else, so a routine that is running right now is destroyed when it next
  // suspends. A pending first activation stays queued; runStarts drops it if the component is
  // still not live by then.
  c->live_ = false;
  leaveFrameList(c);
  killRoutines(c);
  c->onDeactivated();
}

void Engine::runStarts() {
  // Drain until nothing is pending, so a start-up cascade completes before any frame hook.
  while (!startQueue_.empty()) {
    Component* c = startQueue_.front();
    startQueue_.pop_front();
    // Cleared before the checks below, so that a component dropped here for not being live can be
    // queued again by liven.
    c->startPending_ = false;
    if (c->started_) continue;
    if (!c->live_) continue;  // queued again when it next becomes active
    c->started_ = true;
    c->onFirstActivated();
  }
}

size_t Engine::nextTypeSlot() {
  // One counter for the whole process, so a slot number means the same in each engine, whose own
  // tables grow to fit it.
  static std::atomic<size_t> next{0};
  return next++;
}

const std::vector<Component*>* Engine::ofType(size_t slot, std::type_index t) const {
  if (slot >= bySlot_.size()) bySlot_.resize(slot + 1, nullptr);
  // The type is looked up the first time only, so a slot must be used with one type throughout.
  // Indexing byType_ makes an empty list for a type not seen yet, and components attached later
  // appear in that same list.
  if (!bySlot_[slot]) bySlot_[slot] = &byType_[t];
  return bySlot_[slot];
}

void* Engine::serviceAt(size_t slot, std::type_index t) const {
  if (slot >= knownServices_.size()) knownServices_.resize(slot + 1);
  KnownService& k = knownServices_[slot];
  // The answer, a missing service included, holds until servicesSet_ moves on; then the map is
  // asked again.
  if (k.at != servicesSet_) {
    auto it = services_.find(t);
    k.service = it == services_.end() ? nullptr : it->second.get();
    k.at = servicesSet_;
  }
  return k.service;
}

void Engine::forgetComponent(Component* c) {
  if (c->typeList_) {
    // Kept in attachment order: those who pick "the first" of a type keep picking the same.
    auto& v = *c->typeList_;
    if (auto it = std::find(v.begin(), v.end(), c); it != v.end()) v.erase(it);
    c->typeList_ = nullptr;
  }
  leaveFrameList(c);
  if (c->startPending_) {
    startQueue_.erase(std::remove(startQueue_.begin(), startQueue_.end(), c), startQueue_.end());
    c->startPending_ = false;
  }
  killRoutines(c);
  // runScheduled searches the list afresh after each call, so entries may be removed here even
  // from inside a scheduled call.
  scheduled_.erase(std::remove_if(scheduled_.begin(), scheduled_.end(), [&](auto& s) { return s.owner == c; }),
                   scheduled_.end());
  for (FrameEnd& f : frameEnd_)
    if (f.owner == c) f.owner = nullptr;  // cancelled; the list may be running
  if (auto* col = dynamic_cast<Collider*>(c)) physics_.forget(col);
}

void Engine::compactFrameList() {
  compactWalk(frameWalk_, &Component::onFrameSlot_);
  compactWalk(lateWalk_, &Component::lateSlot_);
  if (frameHoles_ == 0) return;
  size_t w = 0;
  for (size_t r = 0; r < frameList_.size(); ++r) {
    Component* c = frameList_[r];
    if (!c) continue;
    c->frameSlot_ = int(w);
    frameList_[w++] = c;
  }
  frameList_.resize(w);
  frameHoles_ = 0;
}

// ---------------------------------------------------------------- routines

bool Engine::suspendRoutine(Routine::Handle h, Component* owner) {
  // Entered as running before its first resume, so that killRoutines, if reached from inside the
  // routine, only marks it. The routine runs at once up to its first wait; false means that it is
  // already over and its handle destroyed.
  routines_.push_back({h, owner, 0, 0, false, true});
  const size_t idx = routines_.size() - 1;
  h.resume();
  // The vector may have grown while the routine ran.
  RoutineEntry& e = routines_[idx];
  e.running = false;
  if (h.done() || e.killed || !owner->live_) {
    h.destroy();
    e.handle = {};
    return false;
  }
  armWait(e);
  return true;
}

void Engine::armWait(RoutineEntry& e) {
  const RoutineWait& w = e.handle.promise().wait;
  // A half-second wait armed at time 2.0 wakes at 2.5. A frame wait armed in frame 10 is ready in
  // frame 11, so one begun in a frame hook does not run on in that same frame's routine pass.
  e.wakeAt = time_.time + (w.kind == WaitKind::seconds ? w.seconds : 0.0);
  e.readyFrame = time_.frame + (w.kind == WaitKind::frame ? 1 : 0);
}

void Engine::killRoutines(Component* owner) {
  for (auto& r : routines_) {
    if (r.owner != owner || !r.handle) continue;
    // A coroutine may not be destroyed while it is executing; whoever resumed it sees the mark and
    // destroys it.
    if (r.running) {
      r.killed = true;  // destroyed once it suspends
    } else {
      r.handle.destroy();
      r.handle = {};
    }
  }
}

void Engine::runRoutines() {
  // Routines begun during this pass are added past n and wait for the next frame. Entries are
  // reached by index because such an addition may move the vector, and finished ones are erased
  // only after the loop so that the indexes hold.
  const size_t n = routines_.size();
  for (size_t i = 0; i < n; ++i) {
    if (!routines_[i].handle || routines_[i].running) continue;
    Routine::Handle h = routines_[i].handle;
    const RoutineWait& w = h.promise().wait;
    bool due = false;
    switch (w.kind) {
      case WaitKind::seconds:
        due = time_.time + kTimeEps >= routines_[i].wakeAt;
        break;
      case WaitKind::frame:
        due = time_.frame >= routines_[i].readyFrame;
        break;
      case WaitKind::until:
        // A wait without a condition is due at once.
        due = !w.condition || w.condition();
        break;
      case WaitKind::none:
        due = true;
        break;
    }
    if (!due || !routines_[i].handle) continue;  // a condition may have stopped it
    routines_[i].running = true;
    h.resume();
    RoutineEntry& e = routines_[i];
    e.running = false;
    if (h.done() || e.killed || !e.owner->live_) {
      h.destroy();
      e.handle = {};
    } else {
      armWait(e);
    }
  }
  routines_.erase(std::remove_if(routines_.begin(), routines_.end(), [](auto& r) { return !r.handle; }),
                  routines_.end());
}

void Engine::runScheduled() {
  // Entries numbered past the counter as it stood at the start are left for a later frame.
  const uint64_t limit = scheduleSeq_;
  for (;;) {
    auto best = scheduled_.end();
    for (auto it = scheduled_.begin(); it != scheduled_.end(); ++it) {
      if (it->seq > limit || it->due > time_.time + kTimeEps) continue;
      // Earliest due time first, then lowest number: with #5 due at 1.0, #3 at 1.0 and #7 at 0.9,
      // the order is 7, 3, 5.
      if (best == scheduled_.end() || it->due < best->due || (it->due == best->due && it->seq < best->seq)) best = it;
    }
    if (best == scheduled_.end()) break;
    // Taken out and erased before it runs, since the call may add to or remove from the list and
    // make the iterator invalid.
    auto fn = std::move(best->fn);
    scheduled_.erase(best);
    if (fn) fn();
  }
}

// ---------------------------------------------------------------- frame

void Engine::frame(float realDt) {
  // Written as a negated comparison so that NaN is caught along with negative values; these and
  // infinity count as no time passed.
  if (!(realDt >= 0) || !std::isfinite(realDt)) realDt = 0;
  inFrame_ = true;
  time_.unscaledDelta = realDt;
  time_.unscaledTime += realDt;
  ++time_.frame;
  // While paused, frames and unscaled time still count and observers still run, but component
  // hooks, routines, scheduled calls, frame-end actions and background loads wait. endFrame still
  // carries out destroys and a waiting scene change.
  if (paused_) {
    time_.delta = 0;
    runObservers();
    endFrame();
    return;
  }
  // The cap comes after the speed, so a long hitch or a high speed slows the game down rather than
  // giving one huge step.
  const float scaled = std::min(realDt * time_.speed, kMaxFrameTime);
  time_.delta = scaled;
  time_.time += scaled;
  // What is said during the frame is said at its time.
  if (g_current == this) Log::setGameTime(time_.time);

  runStarts();

  accumulator_ += scaled;
  // The small addition keeps a quotient such as 4.9999995 from being cut down to 4.
  const int maxSteps = int(kMaxFrameTime / kPhysicsStep + 1e-6);
  int steps = 0;
  time_.inPhysicsStep = true;
  // Step hooks read the fixed step as their delta; the frame's own delta is put back once the
  // steps are done.
  time_.delta = kPhysicsStep;
  while (accumulator_ + kTimeEps >= kPhysicsStep && steps < maxSteps) {
    accumulator_ -= kPhysicsStep;
    ++steps;
    ++time_.physicsSteps;
    // Nearly nobody has a step hook: the walk is skipped once the list knows it.
    for (size_t i = 0; stepHooked_ > 0 && i < frameList_.size(); ++i) {
      Component* c = frameList_[i];
      if (c && c->started_ && c->hasHook(Component::kPhysicsStepHook)) c->onPhysicsStep();
    }
    physics_.step();
  }
  // If the step limit left a backlog, whole steps are dropped and the fraction kept: 2.5 steps'
  // worth becomes 0.5. The tolerance in the loop can take the rest just below zero, which the next
  // line corrects.
  if (accumulator_ > kPhysicsStep) accumulator_ = std::fmod(accumulator_, double(kPhysicsStep));
  if (accumulator_ < 0) accumulator_ = 0;
  time_.inPhysicsStep = false;
  time_.delta = scaled;
  runAll(frameSteppers_, stepperIds_);

  for (size_t i = 0; i < frameWalk_.list.size(); ++i) {
    // The size is read again on each turn, so components joining during the walk are reached too,
    // though one still awaiting its first activation is passed over until runStarts has run.
    Component* c = frameWalk_.list[i];
    if (c && c->started_ && c->hasHook(Component::kFrameHook)) c->onFrame();
  }
  runRoutines();
  runScheduled();
  for (size_t i = 0; i < lateWalk_.list.size(); ++i) {
    Component* c = lateWalk_.list[i];
    if (c && c->started_ && c->hasHook(Component::kLateFrameHook)) c->onLateFrame();
  }
  runObservers();
  runFrameEnd();
  advanceLoad();
  endFrame();
}

// Over the ids as they stand: an observer may add or remove others (or itself).
void Engine::runObservers() { runAll(frameObservers_, observerIds_); }

void Engine::runAll(const std::map<int, std::shared_ptr<std::function<void()>>>& hooks, std::vector<int>& ids) {
  // A snapshot of the ids: a hook added by another waits for the next run, and one removed
  // meanwhile is not found and is skipped. Ids only grow, so hooks run in the order they were
  // added.
  ids.clear();
  for (auto& [id, fn] : hooks) ids.push_back(id);
  for (int id : ids)
    if (auto it = hooks.find(id); it != hooks.end()) {
      const auto fn = it->second;  // stays alive should it remove itself
      (*fn)();
    }
}

void Engine::endFrame() {
  // Cleared first, so that startStaged below finishes its own destroys and any further load its
  // hooks ask for. Compaction comes after it because the old scene's components leave holes.
  inFrame_ = false;
  if (!pendingLoad_.empty()) {
    pendingLoad_.clear();
    if (building_) startStaged(std::move(building_));
  }
  compactFrameList();
  finishDestroys();
}

void Engine::runFrameEnd() {
  // An action may ask for another; it runs in this frame too.
  for (size_t i = 0; i < frameEnd_.size(); ++i) {
    if (!frameEnd_[i].owner) continue;
    // Moved out before the call, because an action that asks for another may make the vector
    // reallocate.
    std::function<void()> fn = std::move(frameEnd_[i].fn);
    frameEnd_[i].owner = nullptr;
    fn();
  }
  frameEnd_.clear();
}

void Engine::runFor(double seconds, float realDt) {
  const double end = time_.time + seconds;
  // Counts game time, so speed and the frame cap affect how many frames it takes. At least one
  // frame runs, even for zero seconds.
  do frame(realDt);
  while (time_.time + kTimeEps < end && !quit_);
}

void Engine::frames(int n, float realDt) {
  for (int i = 0; i < n && !quit_; ++i) frame(realDt);
}

int Engine::addFrameStepper(std::function<void()> fn) {
  // Steppers, frame observers and scene observers draw on one counter, so an id is not shared
  // between them.
  frameSteppers_[++lastObserverId_] = std::make_shared<std::function<void()>>(std::move(fn));
  return lastObserverId_;
}

void Engine::removeFrameStepper(int id) { frameSteppers_.erase(id); }

int Engine::addFrameObserver(std::function<void()> fn) {
  frameObservers_[++lastObserverId_] = std::make_shared<std::function<void()>>(std::move(fn));
  return lastObserverId_;
}

void Engine::removeFrameObserver(int id) { frameObservers_.erase(id); }

int Engine::addSceneObserver(std::function<void(Scene&)> fn) {
  sceneObservers_[++lastObserverId_] = std::make_shared<std::function<void(Scene&)>>(std::move(fn));
  return lastObserverId_;
}

void Engine::removeSceneObserver(int id) { sceneObservers_.erase(id); }

// ---------------------------------------------------------------- objects

SceneObject* Engine::create(std::string name, SceneObject* parent) {
  // A child of a kept object is kept as well and belongs to the engine instead of the scene, so it
  // outlives scene changes with its parent.
  if (parent && parent->keep_) {
    auto o = std::make_unique<SceneObject>(*this, std::move(name));
    SceneObject* raw = o.get();
    raw->keep_ = true;
    kept_.push_back(std::move(o));
    raw->setParent(parent, false);
    return raw;
  }
  if (!scene_) beginScene("Untitled"), startScene();
  return scene_->create(std::move(name), parent);
}

void Engine::destroy(SceneObject* o) {
  if (!o || o->destroyed_) return;
  // Switching off comes first, so live components get onDeactivated before onDestroyed. The
  // subtree is then taken as a whole, and onDestroyed goes only to components that had onCreated.
  o->setActive(false);
  std::vector<SceneObject*> sub;
  o->collectSubtree(sub);
  for (SceneObject* s : sub) {
    for (auto& c : s->components_) {
      if (c->created_) c->onDestroyed();
      forgetComponent(c.get());
      c->life_.end();
    }
    s->destroyed_ = true;
    s->life_.end();
  }
  if (o->parent_) {
    auto& sib = o->parent_->children_;
    sib.erase(std::remove(sib.begin(), sib.end(), o), sib.end());
    o->parent_ = nullptr;
  }
  toDestroy_.push_back(o);
  if (!inFrame_ && !starting_) finishDestroys();
}

void Engine::finishDestroys() {
  if (toDestroy_.empty()) return;
  // The list only signals that there is something to do; what goes is decided by the destroyed
  // mark, so its pointers are not followed.
  toDestroy_.clear();
  if (scene_) scene_->purgeDestroyed();
  kept_.erase(std::remove_if(kept_.begin(), kept_.end(), [](auto& o) { return o->destroyed(); }), kept_.end());
}

std::vector<SceneObject*> Engine::allObjects() const {
  std::vector<SceneObject*> out;
  if (scene_)
    for (auto& o : scene_->objects())
      if (!o->destroyed()) out.push_back(o.get());
  for (auto& o : kept_)
    if (!o->destroyed()) out.push_back(o.get());
  return out;
}

void Engine::quit() {
  // The object list is a copy and components are reached by index, so a quit hook may add to
  // either.
  for (SceneObject* o : allObjects())
    for (size_t i = 0; i < o->components().size(); ++i) {
      Component* c = o->components()[i].get();
      if (c->live_) c->onQuit();
    }
  quit_ = true;
}

// ---------------------------------------------------------------- scenes

void Engine::registerScene(const std::string& name, SceneFactory factory) { sceneFactories_[name] = std::move(factory); }

void Engine::registerAlias(const std::string& alias, const std::string& name) { aliases_[alias] = name; }

static const std::string& resolveAlias(const std::map<std::string, std::string>& aliases, const std::string& n) {
  // One step only: an alias of an alias is not followed. The result may refer to the argument
  // itself, so the argument must outlive it.
  auto it = aliases.find(n);
  return it == aliases.end() ? n : it->second;
}

bool Engine::hasScene(const std::string& name) const {
  return sceneFactories_.count(resolveAlias(aliases_, name)) > 0;
}

std::vector<std::string> Engine::sceneNames() const {
  std::vector<std::string> out;
  for (auto& [k, v] : sceneFactories_) out.push_back(k);
  return out;
}

Scene& Engine::beginScene(const std::string& name) {
  building_ = std::make_unique<Scene>(*this, name);
  return *building_;
}

void Engine::startScene() {
  if (building_) startStaged(std::move(building_));
}

Status Engine::loadScene(const std::string& requested) {
  const std::string& name = resolveAlias(aliases_, requested);
  auto it = sceneFactories_.find(name);
  if (it == sceneFactories_.end()) {
    Error err(fmt::format("unknown scene \"{}\"", requested));
    Log::error(err.message());
    // Keeps the first failure; later ones do not overwrite it.
    if (!failedLoad_) failedLoad_ = err;
    return err;
  }
  std::unique_ptr<SceneSource> src = it->second();
  // Prepared, built and linked aside, so a failure at one of these stages leaves the current scene
  // running.
  auto staged = std::make_unique<Scene>(*this, name);
  Status st = src->prepare();
  if (st) st = src->build(*staged);
  if (st) st = src->link(*staged);
  if (!st && !failedLoad_) failedLoad_ = Error(fmt::format("scene \"{}\" not loaded: {}", requested, st.error().message()));
  SF_FAIL_IF_V(!st, st, "scene \"{}\" not loaded: {}", requested, st.error().message());
  if (inFrame_ || starting_) {
    // Waits for the end of the frame or start. A second request before then replaces this one, so
    // the last scene asked for wins.
    building_ = std::move(staged);
    pendingLoad_ = name;
  } else {
    startStaged(std::move(staged));
  }
  return {};
}

std::shared_ptr<SceneLoad> Engine::loadSceneAsync(const std::string& requested) {
  auto op = std::make_shared<SceneLoad>();
  op->name_ = requested;
  const std::string& name = resolveAlias(aliases_, requested);
  auto it = sceneFactories_.find(name);
  if (it == sceneFactories_.end()) {
    op->status_ = Error(fmt::format("unknown scene \"{}\"", requested));
    op->done_ = true;
    Log::error(op->status_.error().message());
    if (!failedLoad_) failedLoad_ = op->status_.error();
    return op;
  }
  op->source_ = it->second();
  op->staged_ = std::make_unique<Scene>(*this, name);
  // The engine follows one background load at a time; a new request takes the place of one under
  // way.
  load_ = op;
  return op;
}

void Engine::advanceLoad() {
  if (!load_) return;
  SceneLoad& op = *load_;
  Status st;
  // One stage for each unpaused frame: prepare, build and link take three, and the scene takes
  // over in the fourth.
  switch (op.stage_) {
    case 0:
      st = op.source_->prepare();
      op.progress_ = 0.3f;
      break;
    case 1:
      st = op.source_->build(*op.staged_);
      op.progress_ = 0.6f;
      break;
    case 2:
      st = op.source_->link(*op.staged_);
      op.progress_ = 0.9f;
      break;
    default: {
      auto keep = load_;  // the old scene's objects may hold the last reference
      load_.reset();
      op.progress_ = 1.f;
      // Set before the takeover, so the new scene's hooks already see the load as done.
      op.done_ = true;
      op.source_.reset();
      startStaged(std::move(op.staged_));
      return;
    }
  }
  ++op.stage_;
  if (!st) {
    op.status_ = st;
    op.done_ = true;
    op.staged_.reset();
    op.source_.reset();
    Log::errorf("scene \"{}\" not loaded: {}", op.name_, st.error().message());
    if (!failedLoad_) failedLoad_ = Error(fmt::format("scene \"{}\" not loaded: {}", op.name_, st.error().message()));
    load_.reset();
  }
}

void Engine::startStaged(std::unique_ptr<Scene> staged) {
  if (scene_) {
    // Everything the old scene owned goes, with its hooks; kept objects stay.
    std::vector<SceneObject*> roots;
    for (auto& o : scene_->objects())
      if (!o->parent_ && !o->destroyed_) roots.push_back(o.get());
    const bool wasInFrame = inFrame_;
    // Makes destroy only mark objects. Otherwise it would purge after each root, and a later
    // pointer in the list could refer to an object already freed.
    inFrame_ = true;
    scene_->closing_ = true;
    for (SceneObject* r : roots) destroy(r);
    inFrame_ = wasInFrame;
    scene_.reset();
  }
  scene_ = std::move(staged);
  scene_->running_ = true;
  // Hooks may destroy objects or ask for another scene: both wait until this start is done.
  const bool wasStarting = starting_;
  starting_ = true;
  // Hooks may add objects to the scene, so the loops go over a copy. Created hooks run for the
  // whole list before activation begins, so an activated hook can count on the scene's other
  // components having been created.
  std::vector<SceneObject*> objs;
  for (auto& o : scene_->objects()) objs.push_back(o.get());
  for (SceneObject* o : objs)
    for (size_t i = 0; i < o->components_.size(); ++i) {
      Component* c = o->components_[i].get();
      if (c->created_) continue;
      c->created_ = true;
      c->onCreated();
    }
  // Objects kept across loads from their created hook on are this scene's too until it ends.
  for (SceneObject* o : objs)
    if (!o->parent_ && !o->destroyed_ && (o->scene_ == scene_.get() || (o->keep_ && !o->scene_)))
      o->refreshActive(true);
  runStarts();
  Scene* started = scene_.get();
  std::vector<std::shared_ptr<std::function<void(Scene&)>>> observers;
  for (auto& [id, fn] : sceneObservers_) observers.push_back(fn);
  // Stops as soon as an observer has caused another scene to take over.
  for (auto& fn : observers)
    if (scene_.get() == started) (*fn)(*started);
  starting_ = wasStarting;
  // Within a frame or an outer start, that caller finishes the destroys and the waiting load.
  // Otherwise a scene asked for by the hooks starts here, and may in turn ask for another.
  if (starting_ || inFrame_) return;
  finishDestroys();
  if (!pendingLoad_.empty() && building_) {
    pendingLoad_.clear();
    startStaged(std::move(building_));
  }
}

}  // namespace sf
