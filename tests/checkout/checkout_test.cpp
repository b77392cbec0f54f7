/*
 * Checks how money moves through the shop: a customer at the head of a counter's queue is billed
 * over time, the payment lands as pieces on a cash stack, and the player collects them into the
 * wallet. Checkout builds a small shop floor; build has to run before counter or serve, because f
 * is null until then. Where the player stands decides whether a counter is served or a stack
 * collected, and this takes effect as the engine runs frames. The stack tests use an empty queue
 * and call AddCash directly.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/engine/log.h"
#include "platform/services/animator.h"
#include "platform/services/audio.h"
#include "platform/ui/widgets.h"
#include "state/saving.h"
#include "tests/support/fixture.h"
#include "tests/support/invariants.h"
#include "tests/support/store_scene.h"

using namespace sf;
using namespace sf::test;

namespace {

// Members are destroyed in reverse order: the shop floor built from the engine goes first, then
// the engine, then the folder that holds the saves.
struct Checkout : ::testing::Test {
  TempFolder dir;
  std::unique_ptr<Engine> engine = makeEngine(dir.path, 11);
  std::unique_ptr<ShopFloor> f;

  // Billing takes 5 s here, as in the rule's example; the shipped counter is quicker.
  void build(int queueLength, int units = 3, json extra = json::array()) {
    // One open toys shelf with no stock and three places, so in a queue of up to three each
    // customer can hold a place.
    f = std::make_unique<ShopFloor>(*engine, std::vector<SectionPlan>{{StackTpye::toys, {{true, 0, 3}}, true}},
                                    std::vector<CustomerPlan>(size_t(queueLength), {StackTpye::toys, units, 1.f}),
                                    false, json{{"currentCollectingTime", 5}}, std::move(extra));
    failOnBrokenInvariants(*engine);
    for (auto* c : f->customers) {
      f->activate(c);
      // Nobody picks goods here: shopping is declared done and the customers join the queue in
      // list order, so customers[0] is the head.
      c->doneShopping = true;
      f->counters[0]->AddCustomer(c);
    }
  }
  CashCounter& counter() { return *f->counters[0]; }
  // This only moves the player. The counter takes note while frames run, so tests step the engine
  // before they look.
  void serve(bool on) { f->movePlayer(on ? f->cashierAreas[0]->object().position() : ShopFloor::kAway); }
};

}  // namespace

TEST_F(Checkout, BillsTheHeadInFiveSecondsWithCollectInTheLastTwoAndMovesTheQueueUp) {
  build(3);
  serve(true);
  Customer* head = f->customers[0];
  f->runUntil([&] { return counter().collecting; }, 5);
  ASSERT_TRUE(counter().collecting);
  const double start = engine->now();
  EXPECT_TRUE(counter().sliderObject->activeSelf());
  double collectAt = -1;
  float barMax = 0;
  while (!head->doneBilling && engine->now() - start < 10) {
    engine->frame(1 / 60.f);
    // Keeps only the first frame that shows the trigger, measured from the start of billing: 5 - 2
    // = 3 s is expected.
    if (collectAt < 0 && counter().anim->triggerCount("collect") > 0) collectAt = engine->now() - start;
    barMax = std::max(barMax, counter().slider->value);
  }
  EXPECT_NEAR(engine->now() - start, 5.0, 0.05);
  EXPECT_NEAR(collectAt, 3.0, 0.05);
  EXPECT_EQ(counter().anim->triggerCount("collect"), 1);
  EXPECT_FLOAT_EQ(counter().slider->maxValue, 5.f);
  EXPECT_GT(barMax, 4.9f);
  EXPECT_FALSE(counter().sliderObject->activeSelf());
  EXPECT_EQ(f->stacks[0]->currentCash, 3);
  EXPECT_EQ(head->set->target, f->exitPoint);
  // The two left move up one position each: customers[1] from the second to the first,
  // customers[2] from the third to the second.
  EXPECT_EQ(counter().customerNo, 2);
  EXPECT_EQ(f->customers[1]->set->target, counter().positons[0]);
  EXPECT_EQ(f->customers[2]->set->target, counter().positons[1]);
  EXPECT_EQ(counter().cashCounterSource->oneShotCount(), 1);
  EXPECT_EQ(f->room->customerNo, 2);
  const auto places = f->freePlaces();
  // Only the paid customer's shelf place is free; the other two keep theirs while they queue.
  EXPECT_EQ(std::count(places.begin(), places.end(), true), 1);
  // The paid customer walks out and is back in the pool.
  f->runUntil([&] { return !head->object().activeSelf(); }, 5);
  EXPECT_FALSE(head->object().activeSelf());
}

TEST_F(Checkout, NobodyServingMeansNoBilling) {
  build(1);
  engine->runFor(10);
  EXPECT_FALSE(f->customers[0]->doneBilling);
  EXPECT_FALSE(counter().collecting);
  EXPECT_FALSE(counter().sliderObject->activeSelf());
  EXPECT_EQ(f->stacks[0]->currentCash, 0);
}

// The timer runs on while nobody serves, but the payment is held back: 3 s with the player and 4 s
// without give about 7, past the 5 s needed, so the customer is billed within two frames of the
// return.
TEST_F(Checkout, PlayerLeavingMidBillingKeepsTheTimerAndTheReturnBillsAtOnce) {
  build(1);
  serve(true);
  f->runUntil([&] { return counter().collecting; }, 5);
  engine->runFor(3);
  serve(false);
  engine->frames(2);
  EXPECT_FALSE(counter().cashierAvailaible);
  EXPECT_FALSE(counter().sliderObject->activeSelf());
  EXPECT_TRUE(counter().collecting);
  engine->runFor(4);
  EXPECT_FALSE(f->customers[0]->doneBilling);
  EXPECT_GT(counter().time, 6.9f);
  serve(true);
  engine->frames(2);
  EXPECT_TRUE(f->customers[0]->doneBilling);
  EXPECT_EQ(f->stacks[0]->currentCash, 3);
}

// The shipped level tables have an entry for each of the five levels, the largest capacity fits
// the cash stack's pieces, and the setters hand over the level's entry.
TEST_F(Checkout, LevelSettersAndCashierHiring) {
  build(0);
  ASSERT_EQ(counter().cashCapacityLevels.size(), 5u);
  ASSERT_EQ(counter().timeLevels.size(), 5u);
  EXPECT_LE(size_t(counter().cashCapacityLevels.back()), f->stacks[0]->cash.size());
  EXPECT_LE(size_t(counter().cashCapacityLevels.back()), f->stacks[0]->stackPositions.size());
  const int capacity = counter().cashCapacityLevels[2];
  ASSERT_NE(counter().currentCashCapacity, capacity);
  // currentCash serves as the level index here, not as an amount: 2 selects cashCapacityLevels[2],
  // which the setter also passes to the cash stack. In the same way currenttime = 3 below selects
  // timeLevels[3].
  counter().currentCash = 2;
  counter().CapacitySetter();
  EXPECT_EQ(counter().currentCashCapacity, capacity);
  EXPECT_EQ(f->stacks[0]->currentCapacity, capacity);
  const float billing = counter().timeLevels[3];
  ASSERT_NE(counter().currentCollectingTime, billing);
  counter().currenttime = 3;
  counter().SpeedSetter();
  EXPECT_FLOAT_EQ(counter().currentCollectingTime, billing);

  // A hired cashier stands in for the player: the counter counts as served, and the player's own
  // cashier collider is off until the cashier is locked again.
  counter().CashierUnlocked();
  EXPECT_TRUE(counter().cashierAvailaible);
  EXPECT_TRUE(counter().cashier->activeSelf());
  EXPECT_FALSE(counter().playerCashierCollider->activeSelf());
  counter().Cashierlocked();
  EXPECT_FALSE(counter().cashierAvailaible);
  EXPECT_FALSE(counter().cashier->activeSelf());
  EXPECT_TRUE(counter().playerCashierCollider->activeSelf());
}

// ------------------------------------------------------------------ cash stack

// The shipped grid: five columns a line, four lines a level, five levels.
TEST_F(Checkout, GridFillsLinesThenLevelsFromTheStackOrigin) {
  build(0);
  CashStack& s = *f->stacks[0];
  const Vec3 o = s.object().position();
  const float dx = s.stackOffset.x, dy = s.stackOffset.y, dz = s.zVal;
  ASSERT_GT(dx, 0.f);
  ASSERT_GT(dy, 0.f);
  ASSERT_GT(dz, 0.f);
  ASSERT_EQ(s.stackPositions.size(), 100u);
  ASSERT_EQ(s.cash.size(), 100u);
  EXPECT_EQ(s.startPosition(), o);
  auto near = [](Vec3 a, Vec3 b) { return distance(a, b) < 1e-5f; };
  EXPECT_TRUE(near(s.stackPositions[0], o));
  EXPECT_TRUE(near(s.stackPositions[1], o + Vec3(dx, 0, 0)));
  EXPECT_TRUE(near(s.stackPositions[5], o + Vec3(0, 0, dz)));
  EXPECT_TRUE(near(s.stackPositions[20], o + Vec3(0, dy, 0)));
  EXPECT_TRUE(near(s.stackPositions[99], o + Vec3(4 * dx, 4 * dy, 3 * dz)));
  EXPECT_FLOAT_EQ(s.stackOffset.z, 0.f);
}

TEST_F(Checkout, PaymentStopsAtCapacityAndTheNextShowsTheFullIndicator) {
  build(0);
  CashStack& s = *f->stacks[0];
  s.currentCapacity = 2;
  s.AddCash(1);
  // Only one of the three fits: 1 + 3 is cut to the capacity of 2. A payment that is cut short
  // does not show the indicator; the next one, which finds the stack already full, does.
  s.AddCash(3);
  EXPECT_EQ(s.currentCash, 2);
  EXPECT_FALSE(s.cashHud->activeSelf());
  EXPECT_TRUE(s.cash[1]->activeSelf());
  EXPECT_FALSE(s.cash[2]->activeSelf());
  s.AddCash(1);
  EXPECT_EQ(s.currentCash, 2);
  EXPECT_TRUE(s.cashHud->activeSelf());
  auto saved = saving::load<Inventory>(s.inventory->savePath);
  ASSERT_TRUE(saved);
  EXPECT_EQ((*saved->Items)[0]->amount, 2);
}

TEST_F(Checkout, TenPiecesAreCollectedInAboutASecondIntoTheWallet) {
  build(0);
  CashStack& s = *f->stacks[0];
  s.AddCash(10);
  const int before = f->wallet->firstAmount();
  f->movePlayer(s.object().position());
  engine->frame(1 / 60.f);
  const double start = engine->now();
  f->runUntil([&] { return s.currentCash == 0; }, 3);
  EXPECT_NEAR(engine->now() - start, 1.1, 0.15);
  // Each piece is worth 250, so ten add 2500.
  EXPECT_EQ(f->wallet->firstAmount(), before + 2500);
  EXPECT_FALSE(f->playerCash->isPlaying());
  EXPECT_GE(f->playerCash->playCount(), 9);
  EXPECT_FALSE(s.removing);
  // Stack and wallet are both read back from their files, so the collection is known to be saved
  // on both sides.
  EXPECT_EQ(saving::load<Inventory>(s.inventory->savePath)->Items->at(0)->amount, 0);
  EXPECT_EQ(saving::load<Inventory>(f->wallet->savePath)->Items->at(0)->amount, before + 2500);
  for (SceneObject* p : s.cash) EXPECT_FALSE(p->activeSelf());
}

TEST_F(Checkout, SteppingOffKeepsTheCollectionTimer) {
  build(0);
  CashStack& s = *f->stacks[0];
  s.AddCash(5);
  f->movePlayer(s.object().position());
  // Long enough for the first piece and too short for the second, so the timer stops partway
  // through a step.
  engine->runFor(0.16);
  EXPECT_EQ(s.currentCash, 4);
  f->movePlayer(ShopFloor::kAway);
  engine->frames(2);
  EXPECT_FALSE(s.removing);
  EXPECT_FALSE(f->playerCash->isPlaying());
  const float kept = s.time;
  EXPECT_GT(kept, 0.f);
  engine->runFor(1);
  EXPECT_FLOAT_EQ(s.time, kept);
  EXPECT_EQ(s.currentCash, 4);
}

// The collecting sound starts once while pieces go, and stops when the stack runs empty, when
// the player steps off, and on an empty stack.
TEST_F(Checkout, TheCollectingSoundPlaysWhilePiecesGo) {
  build(0);
  CashStack& s = *f->stacks[0];
  AudioSource& sound = *f->sounds->collecting;
  s.AddCash(3);
  f->movePlayer(s.object().position());
  engine->runFor(0.15);
  EXPECT_TRUE(sound.isPlaying());
  f->runUntil([&] { return s.currentCash == 0; }, 3);
  engine->frames(2);
  EXPECT_FALSE(sound.isPlaying()) << "an empty stack stops it";
  EXPECT_EQ(sound.playCount(), 1) << "started once, not at every step";
  s.AddCash(3);
  engine->runFor(0.15);
  EXPECT_TRUE(sound.isPlaying());
  f->movePlayer({0, 0, -50});
  engine->frames(2);
  EXPECT_FALSE(sound.isPlaying()) << "stepping off stops it";
  EXPECT_EQ(sound.playCount(), 2);
}

TEST_F(Checkout, ARestartShowsTheSamePiecesAtTheSamePlaces) {
  build(0);
  f->stacks[0]->AddCash(7);
  const std::vector<Vec3> grid = f->stacks[0]->stackPositions;
  f->stacks[0]->inventory->slots()[0]->amount = 0;  // only the file may bring them back
  // The old floor must be gone before build: make_unique would otherwise construct the new one
  // while the old still lived on the same engine and folder.
  f.reset();
  build(0);
  CashStack& s = *f->stacks[0];
  EXPECT_EQ(s.currentCash, 7);
  for (size_t i = 0; i < 7; ++i) {
    EXPECT_TRUE(s.cash[i]->activeSelf());
    EXPECT_EQ(s.cash[i]->position(), grid[i]);
  }
  EXPECT_FALSE(s.cash[7]->activeSelf());
}

TEST_F(Checkout, AutoInsertAddsOnePieceEveryFortyToOneEightyNineSeconds) {
  World w(*engine, json::array({mainCamera(), json::parse(R"({ "id": "stack", "template": "CashStack",
                         "fields": { "CashStack": { "AutoCashInsert": true, "currentCapacity": 3 } } })")})
                      .dump());
  auto* s = w.get<CashStack>("stack");
  std::vector<double> at;
  int last = 0;
  // Three waits of at most 190 s end by 570 s. That leaves 330 s, more than one further wait, in
  // which a fourth piece would be seen. Frames of 0.25 s keep this to 3600 steps.
  while (engine->now() < 900) {
    engine->frame(0.25f);
    if (s->currentCash != last) {
      EXPECT_EQ(s->currentCash, last + 1);
      last = s->currentCash;
      at.push_back(engine->now());
    }
  }
  ASSERT_EQ(at.size(), 3u);  // then full
  double prev = 0;
  for (double t : at) {
    EXPECT_GE(t - prev, 39.9);
    EXPECT_LT(t - prev, 190.1);
    prev = t;
  }
}

// The piece has a trigger collider for the player to walk into; it is hidden on contact and the
// wallet stays as it was.
TEST_F(Checkout, ALooseCashPieceDisappearsUnderThePlayer) {
  build(0, 3, json::parse(R"([{ "id": "loose", "position": [5, 0, -20], "components": [
      { "type": "Collider", "fields": { "isTrigger": true, "size": [1, 1, 1] } }, { "type": "Cash" }] }])"));
  SceneObject* piece = f->world.obj("loose");
  const int before = f->wallet->firstAmount();
  f->movePlayer({5, 0, -20});
  engine->frames(2);
  EXPECT_FALSE(piece->activeSelf());
  EXPECT_EQ(f->wallet->firstAmount(), before);
}
