#include "progression/cash_man.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "platform/data/registry.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/physics.h"
#include "platform/save/file_io.h"
#include "platform/engine/scene.h"
#include "platform/services/nav_agent.h"
#include "platform/ui/widgets.h"
#include "state/feedback.h"
#include "state/game_manager.h"
#include "state/sound_link.h"

namespace sf {

SF_REGISTER_TYPE(CashMan);

void CashMan::describe(TypeBuilder<CashMan>& t) {
  t.fields(SF_MEMBERS(roomUnlockCashRange, cashText, pos, outPos, waitingTime, timeRemaning, videoPanel,
                      cahshImgRewardText, imageOfcash, cashGivePartices, indicator))
      .field(SF_MEMBER(waitingTime)).unit("seconds").above(0)
      .state(SF_MEMBERS(set, gm, canPlayerEnter, maxCashGive, mytime, startTime, goingOut))
      .ops(SF_MEMBERS(YesVideoBtn, Nobtn, GiveReward, Cashsetter, Positionsetter));
}
namespace {
void setActive(SceneObject* o, bool on) {
  if (o) o->setActive(on);
}
float flatDistance(const Vec3& a, const Vec3& b) { return portable::hypot(a.x - b.x, a.z - b.z); }
}  // namespace

// The fraction is cut off and a value below zero shows as 0, which the last step of the wait can
// produce. 59.9 gives "59 Sec" and 125 gives "2:05".
std::string CashMan::countdownText(float secondsLeft) {
  const int n = std::max(0, static_cast<int>(secondsLeft));
  if (n < 60) return fmt::format("{} Sec", n);
  return fmt::format("{}:{:02}", n / 60, n % 60);
}

// The number of rooms opened is the index: with three entries, five rooms use entry 2 and a
// negative count uses entry 0. Both tables share clampTold_, so a courier logs this once. The
// result points into the table and is null when the table is empty.
template <class T>
const T* CashMan::entryFor(const std::vector<T>& table, const char* what) {
  if (table.empty()) return nullptr;
  const int rooms = gm ? gm->roomUnlocked : 0;
  const int last = static_cast<int>(table.size()) - 1;
  if ((rooms < 0 || rooms > last) && !clampTold_) {
    clampTold_ = true;
    Log::errorf("courier {}: no {} for {} rooms open; using entry {}", object().name, what, rooms,
                std::clamp(rooms, 0, last));
  }
  return &table[static_cast<size_t>(std::clamp(rooms, 0, last))];
}

void CashMan::onCreated() {
  if (!roomUnlockCashRange.empty() || !pos.empty()) return;
  const std::vector<RoomEntry*> shops = RoomEntry::inScene(*this);
  Positions open;
  for (size_t n = 0; n <= shops.size() && !shops.empty(); ++n) {
    const RoomEntry& last = *shops[std::max<size_t>(n, 1) - 1];
    if (n > 0) open.positions.push_back(last.courierSpot);
    roomUnlockCashRange.push_back(last.courierGift);
    pos.push_back(n > 0 ? open : Positions{{last.courierSpot}});
  }
}

void CashMan::onActivated() {
  set = object().get<NavAgent>();
  gm = GameManager::instance;
  paid_ = false;
  // A visit needs somewhere to wait and someone to pay; without them it is skipped, and the
  // switch-off starts the wait for the next one.
  bool ok = gm && set;
  if (!gm) Log::errorf("courier {}: no game manager in the scene", object().name);
  if (gm && !set) Log::errorf("courier {}: no path-following agent", object().name);
  // The short circuit keeps both setters from running without a game manager and an agent.
  ok = ok && Cashsetter() && Positionsetter();
  if (!ok) {
    object().setActive(false);
    return;
  }
  // Listening starts only after every check has passed, so a skipped visit cannot pay.
  reward_.listen(*this, [this] { GiveReward(); });
  mytime = waitingTime;
}

bool CashMan::Cashsetter() {
  const cashRange* range = entryFor(roomUnlockCashRange, "gift range");
  SF_FAIL_IF_V(!range, false, "courier {}: no gift ranges; the visit is skipped", object().name);
  // Drawn once per visit, so both labels and the later payment agree. The upper bound is left out:
  // 50 and 100 give 50 to 99.
  maxCashGive = engine().random().range(range->minCashGive, range->maxCashGive);
  const std::string amount = std::to_string(maxCashGive);
  if (cashText) cashText->text = amount;
  if (cahshImgRewardText) cahshImgRewardText->text = "Watch video add to get " + amount + " Cash.";
  return true;
}

bool CashMan::Positionsetter() {
  const Positions* spots = entryFor(pos, "spots");
  SF_FAIL_IF_V(!spots || spots->positions.empty(), false,
               "courier {}: nowhere to wait; the visit is skipped", object().name);
  SceneObject* spot = spots->positions[engine().random().index(spots->positions.size())];
  SF_FAIL_IF_V(!spot, false, "courier {}: a waiting spot is missing; the visit is skipped", object().name);
  if (set) set->target = spot;
  return true;
}

void CashMan::onDeactivated() {
  // Comes before the scene test so that listening ends on both paths.
  reward_.stop();
  // The scene is going: its game manager and objects go with it, and no next visit is due.
  if (object().scene() && object().scene()->closing()) return;
  if (gm) gm->CashManSpawner();
  // PayOut hides the indicator; the next visit needs it back.
  setActive(indicator, true);
  canPlayerEnter = startTime = goingOut = false;
  mytime = waitingTime;
  setActive(imageOfcash, false);
}

bool CashMan::arrived() const {
  // Before its first path the agent reads 0 to go, and for a frame after a new destination it
  // may still read the old one: only its own destination, reached, counts.
  if (!set || !set->target) return false;
  // Height is ignored in this comparison, so a destination a little above or below the spot still
  // matches it.
  const std::optional<Vec3> dest = set->destination();
  if (!dest || flatDistance(*dest, set->target->position()) > kArrived) return false;
  return set->remainingDistance() < kArrived;
}

void CashMan::onFrame() {
  const float dt = engine().deltaTime();
  if (mytime >= 0 && startTime) {
    mytime -= dt;
    if (timeRemaning) timeRemaning->text = countdownText(mytime);
  } else if (startTime && !goingOut) {
    goingOut = true;
    if (set) set->target = outPos;
    canPlayerEnter = false;
    setActive(imageOfcash, false);
  }
  if (!arrived()) return;
  // Wherever it stands, paying out or at a way out with no "exit" volume: the bubble shows and
  // the flag is set, and the offer stays shut because goingOut is set.
  canPlayerEnter = true;
  startTime = true;
  setActive(imageOfcash, true);
  faceSpot(dt);
}

// Call only after arrived() returned true, which guarantees the agent and its target. Each frame
// covers dt * 3 of the remaining turn, 5% at 60 frames a second, capped at 1 so a long frame
// cannot overshoot. The absolute value is there because q and -q are the same rotation.
void CashMan::faceSpot(float dt) {
  const Quat goal = set->target->rotation();
  const Quat now = object().rotation();
  if (std::fabs(glm::dot(now, goal)) < 1.f - 1e-6f) object().setRotation(nlerp(now, goal, std::min(1.f, dt * 3.f)));
}

void CashMan::onTriggerEnter(Collider& other) {
  const std::string& tag = other.object().tag;
  if (tag == "Player" && canPlayerEnter && !goingOut)
    setActive(videoPanel, true);
  else if (tag == "exit" && goingOut)
    object().setActive(false);
}

// Only asks for the video; the cash comes through the reward listener.
void CashMan::YesVideoBtn() {
  showRewarded();
  setActive(videoPanel, false);
}

void CashMan::Nobtn() { setActive(videoPanel, false); }

void CashMan::GiveReward() {
  // Any grant that reaches the courier pays, whoever asked for the video, but once a visit.
  if (paid_ || !isActiveAndEnabled()) return;
  paid_ = true;
  save::CommitGroup commit;  // the gift and whatever it brings with it
  setActive(imageOfcash, false);
  canPlayerEnter = false;
  goingOut = true;
  if (gm) gm->earnCash(maxCashGive, Income::courierGift);
  feedback::collected(object().position() + Vec3(0.f, 1.5f, 0.f), maxCashGive);
  sound::reward();
  setActive(cashGivePartices, true);
  startRoutine(PayOut());
}

// The courier keeps its spot while the cash effect shows, because outPos becomes the target only
// after the wait.
Routine CashMan::PayOut() {
  co_await waitSeconds(kPaySeconds);
  setActive(cashGivePartices, false);
  setActive(videoPanel, false);
  if (set) set->target = outPos;
  setActive(imageOfcash, false);
  canPlayerEnter = false;
  setActive(indicator, false);
}

}  // namespace sf
