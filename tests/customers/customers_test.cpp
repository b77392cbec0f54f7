/*
 * Lets customers into a small shop floor and follows their visits: the room gives each a free
 * place at an open shelf, the customer waits there for its units, then queues at a counter or
 * gives up, and leaves through the exit back to the pool. Placement tests call the room directly,
 * Spawner tests let the spawner bring customers in, and CustomerVisit tests step the engine and
 * watch the timing. Many install checks on the engine that fail the test when room, shelves,
 * counters and pool disagree; the last test breaks those rules on purpose to see each breakage
 * named.
 */
#include <gtest/gtest.h>

#include <map>

#include "platform/engine/log.h"
#include "platform/services/animator.h"
#include "store/chair_piza.h"
#include "store/want_images.h"
#include "tests/support/fixture.h"
#include "tests/support/invariants.h"
#include "tests/support/store_scene.h"

using namespace sf;
using namespace sf::test;

namespace {

SectionPlan toys(std::vector<ShelfPlan> shelves, bool counterOpen = true) {
  return {StackTpye::toys, std::move(shelves), counterOpen};
}

// Index of the place a customer holds in ShopFloor::freePlaces order, or -1.
int placeIndex(const ShopFloor& f, const Customer* c) {
  int n = 0;
  for (auto* s : f.shelves)
    for (auto& p : s->points) {
      // Both must match: a customer that has gone to queue still holds its place but targets the
      // counter, so it yields -1.
      if (c->stack == s && c->set->target == p.point) return n;
      ++n;
    }
  return -1;
}

int activeCount(const ShopFloor& f) {
  int n = 0;
  for (auto* c : f.customers) n += c->object().activeSelf();
  return n;
}

// The engine is built on the path of dir, so it is declared after the folder and destroyed before
// it.
struct Base : ::testing::Test {
  TempFolder dir;
  std::unique_ptr<Engine> engine = makeEngine(dir.path, 7);
};

}  // namespace

// ------------------------------------------------------------------ placement

using Placement = Base;

TEST_F(Placement, ChoosesAmongSixFreePlacesWithEqualChanceAndSkipsOtherKinds) {
  // Two open shelves with three places each give indexes 0 to 5; those of the locked shelf would
  // start at 6.
  ShopFloor f(*engine, {toys({{}, {}, {false}})}, {{StackTpye::toys}, {StackTpye::pizza}});
  failOnBrokenInvariants(*engine);
  Customer* c = f.customers[0];
  f.activate(c);
  std::map<int, int> seen;
  const int draws = 6000;
  for (int i = 0; i < draws; ++i) {
    const int at = placeIndex(f, c);
    ASSERT_GE(at, 0);
    ASSERT_LT(at, 6) << "placed at the locked shelf";
    ++seen[at];
    EXPECT_EQ(c->leavePos, f.exitPoint);
    // The place is given back before the next draw, so all six are free each time.
    f.room->RemoveCustomer(c);
    f.room->AddCustomers(c);
  }
  ASSERT_EQ(seen.size(), 6u);
  // 6000 draws over six places average 1000, and 12% allows 880 to 1120; one standard deviation is
  // about 29.
  for (auto [place, n] : seen) EXPECT_NEAR(n, draws / 6, draws / 6 * 0.12) << "place " << place;

  f.activate(1);  // wants pizza: no section sells it
  EXPECT_EQ(f.customers[1]->stack, nullptr);
  EXPECT_EQ(f.customers[1]->set->target, nullptr);
  EXPECT_EQ(f.room->customerNo, 2);  // counted even when unplaced
  engine->frame(1 / 60.f);
}

TEST_F(Placement, SixCustomersTakeEveryPlaceTheSeventhGetsNoneAndAReleasedPlaceIsReused) {
  ShopFloor f(*engine, {toys({{}, {}})}, std::vector<CustomerPlan>(8));
  failOnBrokenInvariants(*engine);
  for (int i = 0; i < 7; ++i) f.activate(size_t(i));
  engine->frame(1 / 60.f);
  std::set<int> taken;
  for (int i = 0; i < 6; ++i) taken.insert(placeIndex(f, f.customers[size_t(i)]));
  EXPECT_EQ(taken.size(), 6u);
  EXPECT_EQ(f.freePlaces(), std::vector<bool>(6, false));
  EXPECT_EQ(f.customers[6]->stack, nullptr);
  EXPECT_EQ(f.customers[6]->object().position(), Vec3(-20, 0, 6));  // stays in the pool spot

  const int freed = placeIndex(f, f.customers[2]);
  f.room->RemoveCustomer(f.customers[2]);
  f.room->RemoveCustomer(f.customers[2]);  // a second release changes nothing
  EXPECT_TRUE(f.freePlaces()[size_t(freed)]);
  // Seven were let in and one has left: the repeated release is not counted, or this would be 5.
  EXPECT_EQ(f.room->customerNo, 6);
  f.room->RemoveCustomer(f.customers[6]);  // the unplaced one frees nobody's place
  EXPECT_EQ(f.freePlaces(), [&] { std::vector<bool> v(6, false); v[size_t(freed)] = true; return v; }());
  f.customers[2]->object().setActive(false);
  f.activate(7);
  EXPECT_EQ(placeIndex(f, f.customers[7]), freed);
  engine->frame(1 / 60.f);
}

TEST_F(Placement, AnEmptyFirstShelfBlocksMovesToStockedShelvesAfterIt) {
  ShopFloor f(*engine, {toys({{true, 0, 1}, {true, 5, 1}})}, std::vector<CustomerPlan>(2));
  failOnBrokenInvariants(*engine);
  // The cast selects the overload by index: a plain 0 could also be read as a null customer
  // pointer.
  f.activate(size_t(0));
  f.activate(size_t(1));
  const auto before = f.freePlaces();
  LogCapture log;
  for (auto* c : f.customers) {
    SceneObject* target = c->set->target;
    f.room->CustomerPosChanger(c);
    EXPECT_EQ(c->set->target, target);
  }
  // One "call" for each request shows that both reached the room, though targets and places stay
  // as they were.
  EXPECT_EQ(log.count("call"), 2);
  EXPECT_EQ(f.freePlaces(), before);
  engine->frame(1 / 60.f);
}

TEST_F(Placement, AWaitingCustomerMovesToTheFirstFreePlaceOfTheFirstStockedShelf) {
  ShopFloor f(*engine, {toys({{true, 5, 2}, {true, 0, 1}})}, std::vector<CustomerPlan>(3));
  failOnBrokenInvariants(*engine);
  // Three customers fill all three places, so exactly one stands at the empty shelf, whichever way
  // the draw goes.
  for (int i = 0; i < 3; ++i) f.activate(size_t(i));
  // Free both places of the stocked shelf; the customer at the empty one asks to move.
  Customer* waiting = nullptr;
  for (auto* c : f.customers)
    if (c->stack == f.shelves[1]) {
      waiting = c;
    } else {
      f.room->RemoveCustomer(c);
    }
  ASSERT_NE(waiting, nullptr);
  // Cleared so that the check below proves the move sets it again.
  waiting->leavePos = nullptr;
  LogCapture log;
  f.room->CustomerPosChanger(waiting);
  EXPECT_TRUE(log.contains(f.shelves[0]->points[0].point->name));
  EXPECT_EQ(waiting->stack, f.shelves[0]);
  EXPECT_EQ(waiting->set->target, f.shelves[0]->points[0].point);
  EXPECT_EQ(waiting->posConsumed, 0);
  EXPECT_EQ(waiting->stackConsumed, 0);
  EXPECT_EQ(waiting->leavePos, f.exitPoint);
  // In the order of freePlaces: the first place of the stocked shelf is now taken, its second is
  // free, and so is the place left behind at the empty shelf.
  EXPECT_EQ(f.freePlaces(), (std::vector<bool>{false, true, true}));
  engine->frame(1 / 60.f);
}

// ------------------------------------------------------------------ spawner

using Spawner = Base;

// One shop layout and what the spawner makes of it. An expectIn of -1 selects the separate checks
// for the case with two sections, and a null expectLog means that no log text is looked for.
struct SpawnCase {
  const char* name;
  std::vector<SectionPlan> sections;
  StackTpye poolKind;
  int expectIn;
  const char* expectLog;
};

TEST_F(Spawner, LetsInOnlyWhereCapacityCounterAndAFreePlaceAllow) {
  const std::vector<SpawnCase> cases = {
      {"no unlocked shelf", {toys({{false}, {false}})}, StackTpye::toys, 0, nullptr},
      {"counter locked", {toys({{}, {}}, false)}, StackTpye::toys, 0, nullptr},
      {"kind not sold", {toys({{}, {}})}, StackTpye::laptop, 0, nullptr},
      {"only shelf has no place", {toys({{true, 0, 0}})}, StackTpye::toys, 0, "sp2"},
      // Placement skips the section whose counter is locked: its customers would queue there
      // for ever. Only the open section's two places are taken.
      {"locked counter, next section open", {toys({{}}, false), toys({{true, 0, 2}})}, StackTpye::toys, -1, "sp1"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    // Each case has a folder and an engine of its own, so neither saves nor the clock carry over
    // from the case before.
    TempFolder d;
    auto e = makeEngine(d.path, 3);
    ShopFloor f(*e, k.sections, std::vector<CustomerPlan>(6, {k.poolKind}), true);
    failOnBrokenInvariants(*e);
    LogCapture log;
    // At one attempt every 3 s this makes six attempts, enough to empty the pool of six if nothing
    // stopped them.
    e->runFor(20);
    if (k.expectIn >= 0) {
      EXPECT_EQ(activeCount(f), k.expectIn);
    } else {
      EXPECT_FALSE(f.shelves[1]->points[0].isAvailable);
      EXPECT_FALSE(f.shelves[1]->points[1].isAvailable);
      for (const Slots& place : f.shelves[0]->points) EXPECT_TRUE(place.isAvailable);
      EXPECT_EQ(activeCount(f), 2);
    }
    EXPECT_EQ(f.room->customerNo, activeCount(f));
    if (k.expectLog) {
      EXPECT_GT(log.count(k.expectLog), 0);
    }
  }
}

TEST_F(Spawner, OneEveryThreeSecondsUpToCapacityThenOnlyAfterOneLeaves) {
  ShopFloor f(*engine, {toys({{}, {}})}, std::vector<CustomerPlan>(10), true);
  failOnBrokenInvariants(*engine);
  LogCapture log;
  std::vector<double> arrivals;
  int last = 0;
  // Ten attempts fit into 30 s, but two shelves of three places stop the arrivals at six, the last
  // at 18 s; four customers stay in the pool.
  while (engine->now() < 30) {
    engine->frame(1 / 60.f);
    if (f.room->customerNo != last) {
      last = f.room->customerNo;
      arrivals.push_back(engine->now());
    }
  }
  ASSERT_EQ(arrivals.size(), 6u);
  for (size_t i = 0; i < arrivals.size(); ++i) EXPECT_NEAR(arrivals[i], 3.0 * double(i + 1), 0.05);
  EXPECT_EQ(log.count("sp1"), 6);
  EXPECT_EQ(activeCount(f), 6);

  // One gives up (as if): its place frees, and the next attempt lets one more in.
  Customer* leaving = nullptr;
  for (auto* c : f.customers)
    if (c->object().activeSelf()) leaving = c;
  f.room->RemoveCustomer(leaving);
  leaving->object().setActive(false);
  // Just over one interval, so an attempt is sure to fall into it, and one place is all there is
  // to take.
  engine->runFor(3.05);
  EXPECT_EQ(f.room->customerNo, 6);
  EXPECT_EQ(log.count("sp1"), 7);
}

// Six places for four customers, so the pool is the limit and not the shelves. GetCustomer and
// spwan are called directly here. GetCustomer returns an index into the pool, or -1 when everyone
// is active.
TEST_F(Spawner, NeverDrawsAnActiveCustomerAndLetsNobodyInWhenThePoolIsOut) {
  ShopFloor f(*engine, {toys({{true, 0, 3}, {true, 0, 3}})}, std::vector<CustomerPlan>(4));
  failOnBrokenInvariants(*engine);
  f.activate(size_t(0));
  f.activate(size_t(2));
  for (int i = 0; i < 200; ++i) {
    const int c = f.spawner->GetCustomer();
    EXPECT_TRUE(c == 1 || c == 3) << c;
  }
  f.activate(size_t(1));
  f.activate(size_t(3));
  EXPECT_EQ(f.spawner->GetCustomer(), -1);
  f.spawner->spwan();  // returns: nobody left to let in
  EXPECT_EQ(f.room->customerNo, 4);
  engine->frame(1 / 60.f);
}

// ------------------------------------------------------------------ customer

using CustomerVisit = Base;

TEST_F(CustomerVisit, TakesThreeUnitsAtAboutThreeFourAndFiveSecondsThenQueues) {
  ShopFloor f(*engine, {toys({{true, 5, 1}})}, {{StackTpye::toys, 3, 1.f}});
  failOnBrokenInvariants(*engine);
  Customer* c = f.customers[0];
  f.activate(c);
  EXPECT_TRUE(f.customers[0]->imagesIcon->icon->object().activeSelf());
  EXPECT_EQ(f.customers[0]->imagesIcon->icon->sprite, "toy");
  f.runUntil([&] { return c->waitingStart; }, 5);
  ASSERT_TRUE(c->waitingStart);
  const double arrived = engine->now();
  EXPECT_TRUE(c->imgIconParent->activeSelf());
  // The text is taken on arrival and after each change: it counts the units still wanted. The last
  // pick hides the bubble instead of showing 0, so the list ends at 1.
  std::vector<std::string> texts{c->capacityText->text};
  std::vector<double> picks;
  while (c->pickedCapcity < 3 && engine->now() - arrived < 10) {
    const int before = c->pickedCapcity;
    engine->frame(1 / 60.f);
    if (c->pickedCapcity != before) picks.push_back(engine->now() - arrived);
    if (c->capacityText->text != texts.back()) texts.push_back(c->capacityText->text);
  }
  ASSERT_EQ(picks.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    // Picks fall just after 3, 4 and 5 s from arrival, each with 0.1 s to spare.
    EXPECT_GT(picks[i], 3.0 + double(i));
    EXPECT_LT(picks[i], 3.1 + double(i));
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"3", "2", "1"}));
  EXPECT_FALSE(c->imgIconParent->activeSelf());
  EXPECT_FALSE(c->imagesIcon->icon->object().activeSelf());
  EXPECT_TRUE(anyShown(c->happyEmojis));
  EXPECT_TRUE(c->shopingBag[0]->activeSelf());
  EXPECT_TRUE(c->doneShopping);
  ASSERT_EQ(f.counters[0]->cust.size(), 1u);
  EXPECT_EQ(c->set->target, f.counters[0]->positons[0]);
  EXPECT_EQ(f.shelves[0]->capcityUsed, 2);
  EXPECT_FALSE(f.freePlaces()[0]);  // holds its place while it queues
}

// A visit that cannot be completed: a shelf with stock units, a customer who wants more than that,
// how many it gets, and whether it asks the room for another shelf while it waits.
struct GiveUpCase {
  const char* name;
  int stock;
  int units;
  int picked;
  bool asksToMove;
};

TEST_F(CustomerVisit, GivesUpAfterMaxWaitingTimeFreesItsPlaceAndPaysNothing) {
  const std::vector<GiveUpCase> cases = {
      {"empty shelf", 0, 2, 0, true},
      {"shelf ran empty after one unit", 1, 3, 1, false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    TempFolder d;
    auto e = makeEngine(d.path, 5);
    ShopFloor f(*e, {toys({{true, k.stock, 1}})}, {{StackTpye::toys, k.units, 1.f}});
    failOnBrokenInvariants(*e);
    const int walletBefore = f.wallet->firstAmount();
    Customer* c = f.customers[0];
    f.activate(c);
    f.runUntil([&] { return c->waitingStart; }, 5);
    const double arrived = e->now();
    LogCapture log;
    // The request to move falls between 12.9 and 13.1 s after arrival, and is made only by the
    // customer who has taken nothing; the one with a unit in hand does not ask.
    e->runFor(12.9);
    EXPECT_EQ(log.count("call"), 0);
    e->runFor(0.2);
    EXPECT_EQ(log.count("call"), k.asksToMove ? 1 : 0);
    c->set->maxSpeed = 0.05f;  // slow enough to watch it leave
    f.runUntil([&] { return c->doneShopping; }, 200);
    EXPECT_NEAR(e->now() - arrived, 180, 0.05);
    EXPECT_EQ(c->pickedCapcity, k.picked);
    // Set although nothing was paid: the exit lets a customer out on this flag, as the next test
    // shows.
    EXPECT_TRUE(c->doneBilling);
    EXPECT_TRUE(anyShown(c->sadEmojis));
    EXPECT_FALSE(anyShown(c->happyEmojis));
    EXPECT_FALSE(c->imgIconParent->activeSelf());
    EXPECT_EQ(c->set->target, f.exitPoint);
    EXPECT_EQ(f.freePlaces(), std::vector<bool>{true});
    EXPECT_EQ(f.room->customerNo, 0);
    // Once gone it is never offered a place again.
    const int calls = log.count("call");
    e->runFor(20);
    EXPECT_EQ(log.count("call"), calls);
    EXPECT_EQ(f.stacks[0]->currentCash, 0);
    EXPECT_EQ(f.wallet->firstAmount(), walletBefore);
    EXPECT_TRUE(f.counters[0]->cust.empty());
  }
}

TEST_F(CustomerVisit, ExitTakesOnlyThoseWhoAreDoneAndThePoolGetsThemBackClean) {
  ShopFloor f(*engine, {toys({{true, 0, 1}})}, {{StackTpye::toys, 1, 1.f}});
  failOnBrokenInvariants(*engine);
  Customer* c = f.customers[0];
  f.activate(c);
  engine->frame(1 / 60.f);
  c->set->warp(f.exit->position());  // walks through the exit on its way in
  // doneBilling is still false, so contact with the exit does nothing.
  engine->frames(3);
  EXPECT_TRUE(c->object().activeSelf());

  c->set->warp(f.shelves[0]->points[0].point->position());
  // Emoji and bag are shown by hand, to give the return to the pool something to clear.
  c->happyEmojis[0]->setActive(true);
  c->shopingBag[0]->setActive(true);
  c->doneBilling = true;
  f.room->RemoveCustomer(c);
  c->GoinGout();
  f.runUntil([&] { return !c->object().activeSelf(); }, 5);
  ASSERT_FALSE(c->object().activeSelf());
  EXPECT_EQ(c->object().position(), Vec3(-20, 0, 0));
  EXPECT_FALSE(c->happyEmojis[0]->activeSelf());
  EXPECT_FALSE(c->shopingBag[0]->activeSelf());
  EXPECT_EQ(c->shopingBag[0]->localScale(), Vec3(0.f));
  EXPECT_EQ(c->stack, nullptr);
  EXPECT_FALSE(c->doneBilling);
  f.activate(c);
  EXPECT_EQ(c->initialPos, Vec3(-20, 0, 0));
  engine->frame(1 / 60.f);
}

// The bubble's picture is the want picture of the kind's row in the goods table; a kind whose
// row has none (cloths) shows no picture.
TEST_F(CustomerVisit, WantIconFollowsTheKindAndClothsHaveNone) {
  ShopFloor f(*engine, {toys({{}}), {StackTpye::pizza, {{}}, true}, {StackTpye::cloths, {{}}, true}},
          {{StackTpye::toys}, {StackTpye::pizza}, {StackTpye::cloths}});
  f.activate(size_t(0));
  const Image* icon = f.customers[0]->imagesIcon->icon;
  ASSERT_NE(icon, nullptr);
  EXPECT_TRUE(icon->object().activeSelf());
  EXPECT_EQ(icon->sprite, "toy");
  f.activate(size_t(1));
  EXPECT_EQ(f.customers[1]->imagesIcon->icon->sprite, "pizza");
  f.activate(size_t(2));
  EXPECT_FALSE(f.customers[2]->imagesIcon->icon->object().activeSelf());
}

// PickedObject is also a bindable operation: called on a customer that has no shelf it takes
// nothing and the visit goes on.
TEST_F(CustomerVisit, APickWithoutAShelfTakesNothing) {
  ShopFloor f(*engine, {toys({{}})}, {{StackTpye::pizza, 1, 0.5f}});
  Customer* c = f.customers[0];
  f.activate(c);  // nobody sells pizza: it is never placed
  ASSERT_EQ(c->stack, nullptr);
  // No frame runs in this test, so the timer is moved on by hand before the pick is called.
  c->time = 1.f;
  c->PickedObject();
  EXPECT_EQ(c->pickedCapcity, 0);
  EXPECT_FALSE(c->doneShopping);
  EXPECT_EQ(f.shelves[0]->capcityUsed, 0);
}

TEST_F(CustomerVisit, FacesItsPlaceOnArrivalAndThenStandsStill) {
  ShopFloor f(*engine, {toys({{true, 0, 1}})}, {{StackTpye::toys, 1, 1.f}});
  f.shelves[0]->points[0].point->setEuler({0, 90, 0});
  Customer* c = f.customers[0];
  f.activate(c);
  engine->runFor(3);  // it arrives after about a second
  // q and -q are the same rotation, hence the absolute value: 1 means equal facing, and 0.999999
  // allows about 0.16 degrees.
  const float d = std::fabs(glm::dot(c->object().rotation(), f.shelves[0]->points[0].point->rotation()));
  EXPECT_GT(d, 0.999999f);
  // The ease has arrived: no more turns by ever smaller amounts, frame after frame.
  const uint64_t at = c->object().transformVersion();
  engine->runFor(2);
  EXPECT_EQ(c->object().transformVersion(), at);
}

TEST_F(CustomerVisit, APizzaCustomerSitsWhileWaitingAndStandsUpWhenDone) {
  // The shelf is empty, so the customer waits in the seat until AddObject supplies its one unit.
  ShopFloor f(*engine, {{StackTpye::pizza, {{true, 0, 1}}, true}}, {{StackTpye::pizza, 1, 0.5f}}, false, json::object(),
              json::array({place("Seat", "seat")}));
  SceneObject* seat = f.world.obj("seat");
  seat->setPosition(f.shelves[0]->points[0].point->position());  // where the play scene puts its seats
  SceneObject* sit = f.world.obj("seat.sit");
  auto* chair = f.world.get<ChairPiza>("seat");
  Customer* c = f.customers[0];
  Animator* anim = c->object().findChild("model")->get<Animator>();
  f.activate(c);
  engine->runFor(6);  // arrived, and turned to the place's facing
  EXPECT_TRUE(anim->getBool("sitting"));
  EXPECT_EQ(chair->customer, c);
  // The model is moved onto the seat; later its local position must be zero again, back in line
  // with the customer object.
  EXPECT_NEAR(distance(c->object().findChild("model")->position(), sit->position()), 0, 1e-4);
  f.shelves[0]->AddObject();
  f.runUntil([&] { return c->doneShopping; }, 5);
  engine->frames(2);
  EXPECT_FALSE(anim->getBool("sitting"));
  EXPECT_EQ(c->object().findChild("model")->localPosition(), Vec3(0.f));
  EXPECT_EQ(chair->customer, nullptr);
}

// ------------------------------------------------------------------ invariants

TEST_F(Base, InvariantChecksNameWhatBroke) {
  // No checks are installed on the engine yet: this test breaks the rules on purpose and calls
  // checkInvariants itself.
  ShopFloor f(*engine, {toys({{true, 2, 2}})}, std::vector<CustomerPlan>(2));
  f.activate(size_t(0));
  EXPECT_TRUE(checkInvariants(*engine).empty());

  // Exactly one problem is allowed, so each breakage below is undone before the next.
  auto expectProblem = [&](const std::string& part) {
    auto problems = checkInvariants(*engine);
    ASSERT_EQ(problems.size(), 1u) << (problems.empty() ? "" : problems[0]);
    EXPECT_NE(problems[0].find(part), std::string::npos) << problems[0];
  };
  f.room->customerNo = 2;
  expectProblem("customerNo 2 but 1 customers listed");
  f.room->customerNo = 1;
  f.shelves[0]->points[size_t(f.customers[0]->posConsumed)].isAvailable = true;
  expectProblem("is free but a customer holds it");
  f.shelves[0]->points[size_t(f.customers[0]->posConsumed)].isAvailable = false;
  f.shelves[0]->capcityUsed = 1;
  expectProblem("count 1 but its record says 2");
  f.shelves[0]->capcityUsed = 2;
  f.counters[0]->customerNo = 1;
  expectProblem("customerNo 1 but 0 queued");
  f.counters[0]->customerNo = 0;
  f.spawner->customers.push_back(f.customers[0]);
  expectProblem("pooled twice");
  f.spawner->customers.pop_back();
  f.counters[0]->cust = {f.customers[1], f.customers[1]};
  // customerNo is set to 2 along with the list, or the count would be reported as a second
  // problem.
  f.counters[0]->customerNo = 2;
  expectProblem("queues twice");
  f.counters[0]->cust = {nullptr, nullptr};  // both gone: still two entries for one customer
  expectProblem("customer null queues twice");
  f.counters[0]->cust.clear();
  f.counters[0]->customerNo = 0;
  // A pool of many: the one listed twice is found among them all.
  const std::vector<Handle<Customer>> pool = f.spawner->customers;
  for (int i = 0; i < 200; ++i)
    f.spawner->customers.push_back(engine->create("extra" + std::to_string(i))->add<Customer>());
  EXPECT_TRUE(checkInvariants(*engine).empty());
  // The shop's own two customers come first in the pool, so index 150 is extra148.
  f.spawner->customers.push_back(f.spawner->customers[150]);
  expectProblem("customer extra148 is pooled twice");
  f.spawner->customers = pool;

  std::vector<std::string> seen;
  LogCapture log;
  // The watcher runs with the frame: it hands over the problems it found and logs them as one
  // error.
  watchInvariants(*engine, [&](const std::vector<std::string>& p) { seen = p; });
  f.stacks[0]->currentCash = 4;
  engine->frame(1 / 60.f);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(log.errors().size(), 1u);
}
