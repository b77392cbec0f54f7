#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <tuple>

#include "platform/engine/log.h"
#include "platform/services/nav_agent.h"
#include "platform/ui/widgets.h"
#include "progression/cash_man.h"
#include "tests/progression/progression_scene.h"

namespace sf::test {
namespace {

// The courier and what it works with, in one scene: it starts at the door, inside the exit
// volume; its spots are across the floor, its way out is the exit volume's middle. The game
// ships no courier template yet.
const char* const kCourier = R"([
    { "id": "exit", "tag": "exit", "position": [0, 0, -12], "components": [
        { "type": "Collider", "fields": { "isTrigger": true, "center": [0, 1, 0], "size": [3, 2, 3] } }] },
    { "id": "outPos", "position": [0, 0, -12] },
    { "id": "spot0", "position": [0, 0, 8], "rotation": [0, 180, 0] },
    { "id": "spot1", "position": [6, 0, 8], "rotation": [0, 180, 0] },
    { "id": "courier", "active": false, "position": [0, 0, -12], "components": [
        { "type": "Collider", "fields": { "isTrigger": true, "center": [0, 1, 0], "size": [1.5, 2, 1.5] } },
        { "type": "CashMan", "fields": {
            "roomUnlockCashRange": [{ "minCashGive": 100, "maxCashGive": 200 },
                                    { "minCashGive": 1000, "maxCashGive": 2000 }],
            "pos": [{ "positions": ["#spot0", "#spot1"] }, { "positions": ["#spot1"] }], "outPos": "#outPos",
            "videoPanel": "#videoPanel", "imageOfcash": "#bubble", "cashGivePartices": "#particles",
            "indicator": "#indicator", "timeRemaning": "#time/Text", "cashText": "#amount/Text",
            "cahshImgRewardText": "#offer/Text" } },
        { "type": "NavAgent" }] },
    { "id": "videoPanel", "active": false, "children": [{ "id": "offer", "components": [{ "type": "Text" }] }] },
    { "id": "bubble", "active": false },
    { "id": "particles", "active": false },
    { "id": "indicator" },
    { "id": "time", "components": [{ "type": "Text" }] },
    { "id": "amount", "components": [{ "type": "Text" }] }])";

struct Courier {
  SceneObject* obj = nullptr;
  CashMan* man = nullptr;
  NavAgent* agent = nullptr;
  std::vector<SceneObject*> spots;
  SceneObject *out = nullptr, *panel = nullptr, *bubble = nullptr, *particles = nullptr, *indicator = nullptr;
  Text *timeLabel = nullptr, *amount = nullptr, *offer = nullptr;

  explicit Courier(const World& w)
      : obj(w.obj("courier")),
        man(w.get<CashMan>("courier")),
        agent(w.get<NavAgent>("courier")),
        spots{w.obj("spot0"), w.obj("spot1")},
        out(w.obj("outPos")),
        panel(w.obj("videoPanel")),
        bubble(w.obj("bubble")),
        particles(w.obj("particles")),
        indicator(w.obj("indicator")),
        timeLabel(w.get<Text>("time")),
        amount(w.get<Text>("amount")),
        offer(w.get<Text>("offer")) {}
};

struct Visit : Play {
  Courier c;
  Visit(Engine& engine, int walletAmount)
      : Play(engine, walletAmount, json::parse(kCourier), {{"cashMan", "#courier"}}), c(world) {}
  // Runs until the courier waits at its spot.
  double arrive() {
    const double t0 = e.now();
    while (!c.man->startTime && e.now() - t0 < 30) e.frame(1.f / 60);
    return e.now() - t0;
  }
};

// A courier that has walked in to its spot (after `before` changed its scene), with videos
// to grant.
struct Waiting {
  explicit Waiting(const std::function<void(Courier&)>& before = {}) {
    if (before) before(v.c);
    v.c.obj->setActive(true);
    v.arrive();
  }
  std::tuple<std::unique_ptr<Engine>&, Videos&, Visit&, Courier&> parts() { return {e, videos, v, v.c}; }
  TempFolder dir;
  std::unique_ptr<Engine> e = makeEngine(dir.path, 8);
  Videos videos;
  Visit v{*e, 1000};
};

TEST(Courier, CountdownLabel) {
  struct Case {
    float left;
    const char* text;
  } cases[] = {{119.98f, "1:59"}, {65.5f, "1:05"}, {60.f, "1:00"}, {59.99f, "59 Sec"},
               {10.f, "10 Sec"},  {0.4f, "0 Sec"},  {-0.01f, "0 Sec"}, {600.f, "10:00"}};
  for (const Case& c : cases) EXPECT_EQ(CashMan::countdownText(c.left), c.text) << c.left;
}

// The courier walks to its spot without counting or showing anything and cannot be opened on
// the way; there it shows its bubble and counts down from 1:59; the player walking into it
// opens the offer, "no" closes it. When the time is up it walks out, bubble hidden all the way,
// and switches off in the exit volume: the indicator is back and the next visit comes 150 to
// 239 seconds later.
TEST(Courier, WalksInWaitsCountsDownAndLeavesWhenTimeIsUp) {
  TempFolder dir;
  auto e = makeEngine(dir.path, 3);
  Visit v(*e, 0);
  Courier& c = v.c;
  const double came = v.world.runUntil([&] { return c.obj->activeSelf(); }, 300).value_or(-1);  // the manager's timer
  EXPECT_GE(came, 150 - 0.05);
  EXPECT_EQ(c.man->gm, v.gm);
  EXPECT_EQ(c.man->set, c.agent);
  e->frames(30);
  EXPECT_FALSE(c.man->startTime);
  EXPECT_FLOAT_EQ(c.man->mytime, 120.f);
  EXPECT_EQ(c.timeLabel->text, "");
  v.stand(c.obj);  // catching it on the way opens nothing
  e->frames(3);
  EXPECT_FALSE(c.panel->activeSelf());
  v.away();
  e->frames(3);

  const double walked = v.arrive();
  EXPECT_GT(walked, 3);
  EXPECT_EQ(c.timeLabel->text, "");
  e->frame(1.f / 60);
  EXPECT_EQ(c.timeLabel->text, "1:59");
  EXPECT_TRUE(c.bubble->activeSelf());
  EXPECT_TRUE(c.man->canPlayerEnter);
  SceneObject* spot = c.agent->target;
  ASSERT_TRUE(spot == c.spots[0] || spot == c.spots[1]);
  e->runFor(2);
  EXPECT_GT(std::fabs(glm::dot(c.obj->rotation(), spot->rotation())), 0.999f);  // turned to the spot's facing

  v.stand(c.obj);
  e->frames(3);
  EXPECT_TRUE(c.panel->activeSelf());
  c.man->Nobtn();
  EXPECT_FALSE(c.panel->activeSelf());
  v.away();

  std::string last;
  const double waitFrom = e->now();
  while (!c.man->goingOut && e->now() - waitFrom < 130) {
    last = c.timeLabel->text;
    e->frame(1.f / 60);
  }
  EXPECT_EQ(last, "0 Sec");
  EXPECT_FALSE(c.man->canPlayerEnter);
  EXPECT_EQ(c.agent->target, c.out);
  bool bubbleSeen = false;
  const double gone = v.world.runUntil([&] {
    bubbleSeen = bubbleSeen || c.bubble->activeSelf();
    return !c.obj->activeSelf();
  }, 30).value_or(-1);
  ASSERT_GT(gone, 0);
  EXPECT_FALSE(bubbleSeen);
  EXPECT_TRUE(c.indicator->activeSelf());
  EXPECT_FALSE(c.man->startTime);
  EXPECT_FLOAT_EQ(c.man->mytime, 120.f);
  EXPECT_EQ(v.gm->playerCoins, 0);
  const double back = v.world.runUntil([&] { return c.obj->activeSelf(); }, 300).value_or(-1);
  EXPECT_GE(back - gone, 150 - 0.05);
  EXPECT_LT(back - gone, 240);
}

// Every visit draws its gift from the range for the rooms open, up to but not including the
// top; equal bounds give exactly that amount; the offer text carries it.
TEST(Courier, GiftDrawnFromTheRangeOfTheRoomsOpen) {
  TempFolder dir;
  auto e = makeEngine(dir.path);
  Visit v(*e, 0);
  Courier& c = v.c;
  std::set<int> seen;
  for (uint64_t seed = 1; seed <= 400; ++seed) {
    e->random().setSeed(seed);
    c.obj->setActive(true);
    seen.insert(c.man->maxCashGive);
    c.obj->setActive(false);
  }
  EXPECT_EQ(*seen.begin(), 100);
  EXPECT_EQ(*seen.rbegin(), 199);
  EXPECT_GT(seen.size(), 90u);
  c.man->roomUnlockCashRange[0] = {300, 300};
  c.obj->setActive(true);
  EXPECT_EQ(c.man->maxCashGive, 300);
  EXPECT_EQ(c.amount->text, "300");
  EXPECT_EQ(c.offer->text, "Watch video add to get 300 Cash.");
}

// The rooms open pick the entry; more rooms than entries take the last (said once); no spot
// at all skips the visit, and the wait for the next one starts.
TEST(Courier, RoomIndexClampedAndAVisitWithoutSpotsSkipped) {
  TempFolder dir;
  auto e = makeEngine(dir.path);
  Visit v(*e, 0);
  Courier& c = v.c;
  LogCapture log;
  struct Case {
    int rooms;
    int low;
    SceneObject* spot;  // null: either spot of the first entry
  } cases[] = {{0, 100, nullptr}, {1, 1000, c.spots[1]}, {4, 1000, c.spots[1]}, {-1, 100, nullptr}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.rooms);
    v.gm->roomUnlocked = k.rooms;
    c.obj->setActive(true);
    ASSERT_TRUE(c.obj->activeSelf());
    EXPECT_GE(c.man->maxCashGive, k.low);
    EXPECT_LT(c.man->maxCashGive, k.low * 2);
    if (k.spot) {
      EXPECT_EQ(c.agent->target, k.spot);
    }
    c.obj->setActive(false);
  }
  EXPECT_EQ(log.errors().size(), 1u);

  v.gm->roomUnlocked = 1;
  c.man->pos[1].positions.clear();
  log.clear();
  const double t0 = e->now();
  c.obj->setActive(true);
  EXPECT_FALSE(c.obj->activeSelf());
  EXPECT_EQ(log.errors().size(), 1u);
  c.man->pos.clear();
  const double back =
      v.world.runUntil([&] { return c.man->isActiveAndEnabled() || log.errors().size() > 1; }, 300).value_or(-1);
  EXPECT_GE(back - t0, 150 - 0.05);
  EXPECT_LT(back - t0, 240);
  EXPECT_FALSE(c.obj->activeSelf());  // still nowhere to wait: skipped again
}

// Saying yes asks for a video and closes the offer. The first grant pays the gift, sends the
// courier out and shows the particles for 4 seconds, its bubble back while it still stands
// there; further grants on the same visit pay nothing. After 4 seconds it walks out, bubble
// and indicator hidden; the next visit pays
// again, also for a video another feature asked for while it was still walking in.
TEST(Courier, OneGiftPerVisit) {
  Waiting w;
  auto [e, videos, v, c] = w.parts();
  const int gift = c.man->maxCashGive;
  SceneObject* spot = c.agent->target;
  v.stand(c.obj);
  e->frames(3);
  ASSERT_TRUE(c.panel->activeSelf());
  c.man->YesVideoBtn();
  EXPECT_EQ(videos.asked, 1);
  EXPECT_FALSE(c.panel->activeSelf());
  videos.grant();
  videos.grant();
  EXPECT_EQ(v.gm->playerCoins, 1000 + gift);
  EXPECT_TRUE(c.man->goingOut);
  EXPECT_FALSE(c.bubble->activeSelf());
  EXPECT_TRUE(c.particles->activeSelf());
  v.away();
  e->frame(1.f / 60);
  // Still standing at its spot while it pays: the bubble shows again and the flag is set, yet
  // walking into it opens nothing, since it is on its way out.
  EXPECT_TRUE(c.bubble->activeSelf());
  EXPECT_TRUE(c.man->canPlayerEnter);
  v.stand(c.obj);
  e->frames(3);
  EXPECT_FALSE(c.panel->activeSelf());
  v.away();
  e->runFor(3.8);
  EXPECT_TRUE(c.particles->activeSelf());
  EXPECT_EQ(c.agent->target, spot);
  e->runFor(0.2);
  EXPECT_FALSE(c.particles->activeSelf());
  EXPECT_FALSE(c.indicator->activeSelf());
  EXPECT_EQ(c.agent->target, c.out);
  videos.grant();
  v.stand(c.obj);
  e->frames(3);
  EXPECT_FALSE(c.panel->activeSelf());
  v.away();
  ASSERT_GT(v.world.runUntil([&] { return !c.obj->activeSelf(); }, 30).value_or(-1), 0);
  EXPECT_EQ(v.gm->playerCoins, 1000 + gift);
  EXPECT_TRUE(c.indicator->activeSelf());
  videos.grant();  // nobody listens while it is away
  EXPECT_EQ(v.gm->playerCoins, 1000 + gift);

  // Paid on its way in: it goes on to its spot for the 4 seconds, then out.
  c.obj->setActive(true);
  e->frames(10);
  const int second = c.man->maxCashGive;
  videos.grant();
  EXPECT_EQ(v.gm->playerCoins, 1000 + gift + second);
  EXPECT_TRUE(c.man->goingOut);
  const double left = v.world.runUntil([&] { return !c.obj->activeSelf(); }, 30).value_or(-1);
  EXPECT_GT(left, 0);
  EXPECT_FALSE(c.particles->activeSelf());
}

// A way out with no "exit" volume: the courier stands there for good, with its bubble and the
// flag back as at a spot, but the offer stays shut; nothing is wrong enough for an error line.
TEST(Courier, AWayOutWithoutAnExitVolumeShowsTheBubbleThere) {
  Waiting w([](Courier& c) { c.out->setPosition({8, 0, -12}); });
  auto [e, videos, v, c] = w.parts();
  LogCapture log;
  videos.grant();
  ASSERT_TRUE(v.world.runUntil([&] { return c.agent->target == c.out && c.bubble->activeSelf(); }, 30));
  EXPECT_LT(glm::distance(c.obj->position(), c.out->position()), 0.5f);
  EXPECT_TRUE(c.man->canPlayerEnter);
  EXPECT_TRUE(c.man->goingOut);
  v.stand(c.obj);
  e->frames(3);
  EXPECT_FALSE(c.panel->activeSelf());
  EXPECT_TRUE(c.obj->activeSelf());
  EXPECT_TRUE(log.errors().empty()) << log.errors().front();
}

// Before its first path the agent reads nothing left to walk: that is no arrival at the door.
TEST(Courier, ArrivalNotCountedBeforeTheFirstPath) {
  TempFolder dir;
  auto e = makeEngine(dir.path);
  Visit v(*e, 0);
  Courier& c = v.c;
  c.agent->setEnabled(false);  // no path yet
  c.obj->setActive(true);
  e->frames(20);
  EXPECT_FLOAT_EQ(c.agent->remainingDistance(), 0.f);
  EXPECT_FALSE(c.man->startTime);
  EXPECT_FALSE(c.man->canPlayerEnter);
  EXPECT_FALSE(c.bubble->activeSelf());
  c.agent->setEnabled(true);
  e->frames(5);
  EXPECT_FALSE(c.man->startTime);
  EXPECT_GT(v.arrive(), 1);
  EXPECT_TRUE(c.bubble->activeSelf());
  EXPECT_LT(glm::length(c.obj->position() - c.agent->target->position()), CashMan::kArrived);
}

// The game manager's deactivation hook sees how many timed routines it runs, just before the
// scene takes them away.
class GmRoutines : public Component {
  SF_COMPONENT(GmRoutines)
 public:
  static inline int seen = -1;
  void onDeactivated() override { seen = object().get<GameManager>()->runningRoutines(); }
};

// The play scene loaded again while the courier waits with its offer open: it stops listening
// to the reward event, which outlives the scene, and starts no next visit on the manager that
// goes with the scene (whichever of the two goes first). A reward granted afterwards pays
// nobody and touches nothing that is gone.
TEST(Courier, SceneReloadWhileTheCourierIsActive) {
  for (bool courierFirst : {true, false}) {
    SCOPED_TRACE(courierFirst);
    TempFolder dir;
    auto e = makeEngine(dir.path, 5);
    Videos videos;
    e->service<PreferenceStore>()->setInt("ftp", 1);
    stock(*e, "inventory/wallet.json", 500, "items/cash.json");
    json gm = gameManager({{"cashMan", "#courier"}});
    gm["components"].insert(gm["components"].begin(), json{{"type", "GmRoutines"}});
    json scene = json::array();
    if (!courierFirst) scene.push_back(gm);
    for (const json& o : json::parse(kCourier)) scene.push_back(o);
    if (courierFirst) scene.push_back(gm);
    scene.push_back(player(Play::kAway));
    World w(*e, scene.dump(), "Gameplay", registryWith<GmRoutines>());
    Courier live(w);
    ASSERT_TRUE(w.runUntil([&] { return live.man->startTime; }, 300));
    w.obj("player")->setPosition(live.obj->position());
    e->frames(3);
    ASSERT_TRUE(live.panel->activeSelf());
    ASSERT_EQ(videos.granted.size(), 1u);

    GmRoutines::seen = -1;
    w.reload();
    EXPECT_EQ(GmRoutines::seen, 1);  // its own interstitial countdown, no new courier timer
    EXPECT_EQ(videos.granted.size(), 0u);
    videos.grant();
    e->runFor(1);
    EXPECT_EQ(GameManager::instance->playerCoins, 500);
    Courier again(w);
    EXPECT_FALSE(again.obj->activeSelf());
    EXPECT_EQ(GameManager::instance->runningRoutines(), 2);  // the new scene's two timers
    e.reset();
  }
}

}  // namespace
}  // namespace sf::test
