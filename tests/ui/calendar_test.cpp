// The daily login calendar over a designer scene: which day opens when, the claim hook, the
// cards from their template, and the progress in the preference store.
#include <gtest/gtest.h>

#include "platform/data/loader.h"
#include "platform/engine/log.h"
#include "platform/services/clock.h"
#include "platform/services/headless.h"
#include "platform/services/preferences.h"
#include "platform/ui/daily_calendar.h"
#include "platform/ui/pointer.h"
#include "platform/ui/widgets.h"
#include "tests/support/fixture.h"
#include "tests/support/zone.h"
#include "tests/support/status.h"

using namespace sf;

namespace {

// The text must be a valid local time, as the result is dereferenced without a check.
LocalTime at(const char* s) { return *LocalTime::parse(s); }

// Six rewards at three per row make two rows of cards. The claim button is the only object with a
// RectTransform in the scene proper, and its position is where the pointer test presses.
const char* kScene = R"({
  "templates": {"Card": {"id": "card",
    "components": [{"type": "RectTransform", "fields": {"size": [200, 300]}},
                   {"type": "CalendarCard", "fields": {"dayLabel": "#day/Text", "amountLabel": "#amount/Text",
                                                        "picture": "#pic/Image", "claimedMark": "#done", "todayMark": "#today"}}],
    "children": [{"id": "day", "components": [{"type": "Text"}]}, {"id": "amount", "components": [{"type": "Text"}]},
                 {"id": "pic", "components": [{"type": "Image"}]},
                 {"id": "done", "active": false}, {"id": "today", "active": false}]}},
  "objects": [
    {"id": "panel", "components": [{"type": "SimpleDailyCalendar", "fields": {
      "cardTemplate": "Card", "cardParent": "#grid", "firstCardAt": [100, 800], "cardStep": [300, 0],
      "cardsPerRow": 3, "rowStep": [0, -400], "claimButton": "#claim/Button", "countdownLabel": "#countdown/Text",
      "rewards": [{"unit": "Coins", "reward": 100, "sprite": "coins"}, {"unit": "Coins", "reward": 200},
                  {"unit": "Gems", "reward": 3}, {"unit": "Coins", "reward": 400}, {"unit": "Coins", "reward": 500},
                  {"unit": "Hat", "reward": 0, "sprite": "hat"}]}}]},
    {"id": "grid"},
    {"id": "claim", "position": [540, 200, 0], "components": [{"type": "RectTransform", "fields": {"size": [300, 100]}},
                                                           {"type": "Image"}, {"type": "Button"}]},
    {"id": "countdown", "components": [{"type": "Text"}]}
  ]})";

// A main menu of one calendar, started at a local time in Berlin over a data folder.
struct CalendarTest : ::testing::Test {
  // Members are destroyed in reverse order, so the engine goes first, while the registry, the
  // folder and the time zone it works with still exist.
  test::Zone zone{test::kBerlin};
  test::TempFolder dir;
  Registry reg;
  std::unique_ptr<Engine> engine;
  // This and `calendar` point into the current engine; start() replaces both, so pointers saved
  // from before a restart must not be used.
  SimulatedClock* clock = nullptr;
  SimpleDailyCalendar* calendar = nullptr;
  // Neither list is cleared by start(), so a test can check claims made on both sides of a
  // restart.
  std::vector<int> claimed;
  std::vector<std::string> filled;  // "day:unit" per card handed to the card handler

  CalendarTest() {
    reg.add<RectTransform>();
    reg.add<Text>();
    reg.add<Image>();
    reg.add<Button>();
    reg.add<SimpleDailyCalendar>();
    reg.add<CalendarCard>();
  }
  void SetUp() override { start(at("2027-03-27T20:00")); }

  // Starts the game (again) at `t` on the same data folder.
  void start(LocalTime t, bool hooks = true) {
    // The new engine is built before the assignment destroys the old one. Only the folder carries
    // progress from one to the other.
    engine = test::makeEngine(dir.path);
    auto c = std::make_shared<SimulatedClock>(*engine, toInstant(t));
    clock = c.get();
    // The simulated clock goes in before the scene loads, so the calendar never starts on another
    // time.
    engine->setService<Clock>(c);
    auto doc = std::make_shared<const std::string>(kScene);
    Engine& e = *engine;
    e.registerScene("menu", [&e, this, doc] { return sceneFileSource(e, "", "scenes/menu.json", reg, doc); });
    // A failed ASSERT leaves only this function. From SetUp it also skips the test body, but a
    // test that calls start() itself runs on.
    ASSERT_TRUE(succeeded(e.loadScene("menu")));
    calendar = e.scene()->findByKey("panel")->get<SimpleDailyCalendar>();
    ASSERT_NE(calendar, nullptr);
    if (hooks) {
      calendar->setClaimHandler([this](int day) { claimed.push_back(day); });
      // Set after the scene has loaded, this handler still receives the cards that are already
      // built.
      calendar->setCardHandler([this](SceneObject& card, int day, const CalendarReward& r) {
        filled.push_back(std::to_string(day) + ":" + r.unit);
        card.get<CalendarCard>()->dayLabel->text = "Day " + std::to_string(day);
      });
    }
    // The label and the button are brought up to date by a frame, so tests can read them straight
    // after start().
    e.frames(1);
  }
  void runTo(LocalTime t) {
    // Setting the clock alone does not refresh what is shown; the frame lets the calendar see the
    // new time.
    clock->set(t);
    engine->frames(1);
  }
  Button* claimButton() { return engine->scene()->findByKey("claim")->get<Button>(); }
  std::string countdownShown() { return engine->scene()->findByKey("countdown")->get<Text>()->text; }
  PreferenceStore& prefs() { return *engine->service<PreferenceStore>(); }
};

}  // namespace

// Claimed at 20:00 the evening before summer time starts, the next day opens at 20:00 on the
// clock, which is 23 hours later.
TEST_F(CalendarTest, TheFirstDayOpensAtOnceAndTheNextOneLocalDayAfterAClaim) {
  EXPECT_TRUE(calendar->claimable());
  EXPECT_EQ(calendar->currentDay(), 1);
  EXPECT_EQ(countdownShown(), "Your reward is ready!");
  EXPECT_TRUE(claimButton()->isInteractable());

  ASSERT_TRUE(calendar->claim());
  EXPECT_EQ(claimed, std::vector<int>{1});
  EXPECT_FALSE(calendar->claim()) << "one claim per day";
  EXPECT_EQ(claimed.size(), 1u);
  EXPECT_EQ(calendar->currentDay(), 2);
  EXPECT_FALSE(calendar->claimable());
  // In UTC the claim is at 19:00, one hour behind Berlin, and the opening at 18:00 the next day,
  // two hours behind. That is 23 hours, where adding 86400 seconds would give 21:00 on the local
  // clock.
  EXPECT_EQ(localTimeAt(calendar->opensAt()), at("2027-03-28T20:00"));
  engine->frames(1);
  EXPECT_EQ(calendar->countdown(), "23:00:00");
  EXPECT_EQ(countdownShown(), "Next reward in 23:00:00");
  EXPECT_FALSE(claimButton()->isInteractable());

  runTo(at("2027-03-28T19:59:59"));
  EXPECT_FALSE(calendar->claimable());
  EXPECT_EQ(countdownShown(), "Next reward in 00:00:01");
  runTo(at("2027-03-28T20:00"));
  EXPECT_TRUE(calendar->claimable());
  EXPECT_EQ(calendar->currentDay(), 2);

  // The claim button is pressed as a player would.
  PointerDispatcher pointer(*engine);
  // Press and release at the centre of the claim button, which is enabled again by the frame that
  // runTo() ran.
  pointer.press({540.f, 200.f});
  pointer.release({540.f, 200.f});
  EXPECT_EQ(claimed, (std::vector<int>{1, 2}));
  // A day not claimed stays open, however long the player is away.
  runTo(at("2027-04-20T08:00"));
  // Day 2 was claimed on 28 March, so day 3 has been open since the 29th. The three weeks missed
  // neither skip a day nor reset the count.
  EXPECT_TRUE(calendar->claimable());
  EXPECT_EQ(calendar->currentDay(), 3);
}

TEST_F(CalendarTest, ProgressSurvivesARestartAndIsStoredAsTwoHalvesOfA64BitTime) {
  runTo(at("2040-06-01T12:00"));  // past 2038
  ASSERT_TRUE(calendar->claim());
  const int64_t opens = toInstant(at("2040-06-02T12:00"));
  // The time is about 2.22 billion seconds: above the signed 32-bit limit of 2147483647 but below
  // 2^32. The high half is therefore 0 and the low half has its top bit set.
  ASSERT_GT(opens, int64_t(INT32_MAX));
  // The last claimed day is what is stored; the current day is one more.
  EXPECT_EQ(prefs().getInt("DailyCalendar.day"), 1);
  EXPECT_EQ(uint32_t(prefs().getInt("DailyCalendar.nextHigh")), uint32_t(uint64_t(opens) >> 32));
  // Read as a signed int the low half is negative, so both sides are compared as unsigned 32-bit
  // values.
  EXPECT_EQ(uint32_t(prefs().getInt("DailyCalendar.nextLow")), uint32_t(uint64_t(opens) & 0xffffffffu));

  // One minute before the stored opening the restarted game must still wait; at the exact minute,
  // below, it may claim.
  start(at("2040-06-02T11:59"));
  EXPECT_FALSE(calendar->claimable());
  EXPECT_EQ(calendar->currentDay(), 2);
  EXPECT_EQ(calendar->opensAt(), opens);
  start(at("2040-06-02T12:00"));
  ASSERT_TRUE(calendar->claim());
  EXPECT_EQ(claimed, (std::vector<int>{1, 2}));
}

// The latest clock reading is kept with the progress: a clock turned back shows the calendar as
// it stood, so turning it back a day and forward again, three times, in one run or across
// restarts, opens nothing before the day that was due.
TEST_F(CalendarTest, AClockTurnedBackAndForthOpensNoDayBeforeItsTime) {
  ASSERT_TRUE(calendar->claim());  // day 1 at 2027-03-27T20:00; day 2 opens at 03-28T20:00
  LogCapture log;
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    runTo(at("2027-03-26T20:00"));
    EXPECT_FALSE(calendar->claimable());
    EXPECT_EQ(localTimeAt(calendar->opensAt()), at("2027-03-28T20:00"));
    EXPECT_EQ(calendar->countdown(), "23:00:00") << "the countdown stands as it was (summer time begins)";
    runTo(at("2027-03-27T20:00"));
    EXPECT_FALSE(calendar->claim());
    // A new start on the turned-back clock remembers the latest reading too.
    start(at("2027-03-26T21:00"));
    EXPECT_FALSE(calendar->claimable());
    EXPECT_FALSE(calendar->claim());
  }
  EXPECT_EQ(claimed, std::vector<int>{1});
  EXPECT_GE(log.count("Daily calendar \"DailyCalendar\": the clock reads 2027-03-26T20:00:00, before "
                      "2027-03-27T20:00:00 seen earlier; the calendar stands as it was then"),
            1);
  // Once the clock passes the day's time, the day opens as it would have.
  runTo(at("2027-03-28T20:00"));
  ASSERT_TRUE(calendar->claim());
  EXPECT_EQ(claimed, (std::vector<int>{1, 2}));
}

// Seven claims against six rewards: the seventh gives day 1 again and leaves day 2 as the next.
TEST_F(CalendarTest, AfterTheLastDayItStartsOverAtDayOne) {
  LocalTime t = at("2027-03-27T20:00");
  for (int i = 0; i < 7; ++i) {
    runTo(t);
    ASSERT_TRUE(calendar->claim()) << "claim " << i + 1;
    // Adding local days keeps 20:00 across the change to summer time, so each claim falls exactly
    // on its opening.
    t = t.plusDays(1);
  }
  EXPECT_EQ(claimed, (std::vector<int>{1, 2, 3, 4, 5, 6, 1}));
  EXPECT_EQ(calendar->currentDay(), 2);
}

TEST_F(CalendarTest, CardsComeFromTheTemplateInRowsWithTheirDayAndReward) {
  const std::vector<SceneObject*> cards = calendar->cards();
  ASSERT_EQ(cards.size(), 6u);
  EXPECT_EQ(filled, (std::vector<std::string>{"1:Coins", "2:Coins", "3:Gems", "4:Coins", "5:Coins", "6:Hat"}));
  SceneObject* grid = engine->scene()->findByKey("grid");
  for (SceneObject* c : cards) EXPECT_EQ(c->parent(), grid);
  EXPECT_EQ(cards[0]->localPosition(), Vec3(100.f, 800.f, 0.f));
  // The third card is two steps along, 100 + 2 * 300 = 700. The fourth begins the second row: x
  // returns to 100 and y drops from 800 to 400.
  EXPECT_EQ(cards[2]->localPosition(), Vec3(700.f, 800.f, 0.f));
  EXPECT_EQ(cards[3]->localPosition(), Vec3(100.f, 400.f, 0.f));
  EXPECT_EQ(cards[5]->get<CalendarCard>()->day, 6);
  EXPECT_EQ(cards[4]->get<CalendarCard>()->dayLabel->text, "Day 5");
  EXPECT_NE(cards[0]->get<CalendarCard>()->dayLabel, cards[1]->get<CalendarCard>()->dayLabel) << "each card has its own parts";

  // One letter per card: x for claimed, o for today's, a dot for neither. The claimed mark is
  // looked at first, so it wins if both are shown.
  auto marks = [&] {
    std::string s;
    for (SceneObject* c : calendar->cards()) {
      const CalendarCard* card = c->get<CalendarCard>();
      s += card->claimedMark->activeSelf() ? 'x' : card->todayMark->activeSelf() ? 'o' : '.';
    }
    return s;
  };
  EXPECT_EQ(marks(), "o.....");
  calendar->claim();
  runTo(at("2027-03-28T20:00"));
  calendar->claim();
  engine->frames(1);
  // Day 2 has just been claimed and day 3 is not open yet, so no card carries today's mark until
  // the next evening.
  EXPECT_EQ(marks(), "xx....");
  runTo(at("2027-03-29T20:00"));
  EXPECT_EQ(marks(), "xxo...");

  // A card handler set after the cards were built fills them at once.
  std::vector<int> late;
  calendar->setCardHandler([&](SceneObject&, int day, const CalendarReward&) { late.push_back(day); });
  EXPECT_EQ(late, (std::vector<int>{1, 2, 3, 4, 5, 6}));
  // A card destroyed by someone else is left alone.
  engine->destroy(cards[1]);
  engine->frames(1);
  // The list is fetched again because `cards` still holds the pointer to the destroyed card.
  EXPECT_EQ(calendar->cards().size(), 5u);
}

TEST_F(CalendarTest, AStoredDayOutsideTheListStartsAgainAtDayOneWithAnErrorLine) {
  // The stored 42 means that day 43 comes next, which is beyond the six rewards.
  prefs().setInt("DailyCalendar.day", 42);
  // The capture has to exist before the restart, since the error is logged while the calendar
  // starts.
  LogCapture log;
  start(at("2027-03-27T20:00"));
  EXPECT_EQ(calendar->currentDay(), 1);
  ASSERT_FALSE(log.errors().empty());
  EXPECT_NE(log.errors()[0].find("stored day 43"), std::string::npos) << log.errors()[0];
  ASSERT_TRUE(calendar->claim());
  EXPECT_EQ(claimed, std::vector<int>{1});
  // The claim overwrites the bad value, so the next start finds a valid day.
  EXPECT_EQ(prefs().getInt("DailyCalendar.day"), 1);
}

TEST_F(CalendarTest, WithoutAClaimHandlerNothingIsClaimed) {
  start(at("2027-03-27T20:00"), false);
  // Capturing begins after start(), so the single error counted below belongs to the refused claim
  // and not to loading.
  LogCapture log;
  EXPECT_FALSE(claimButton()->isInteractable());
  EXPECT_FALSE(calendar->claim());
  ASSERT_EQ(log.errors().size(), 1u);
  EXPECT_NE(log.errors()[0].find("no claim handler"), std::string::npos);
  EXPECT_TRUE(calendar->claimable()) << "the day stays open for when the game can grant it";
  // A refused claim must leave no progress behind, or the player would lose the day without
  // getting the reward.
  EXPECT_FALSE(prefs().hasKey("DailyCalendar.day"));
}

// The menu panel that grants the prizes sets the hooks as their owner; once it is destroyed the
// calendar has no handlers, as if none were ever set.
TEST_F(CalendarTest, HooksSetForAComponentEndWithIt) {
  // The owner sits on an object of its own, so it can be destroyed while the calendar and its
  // button live on.
  SceneObject* grants = engine->create("grants");
  const Component& owner = *grants->add<RectTransform>();
  std::vector<int> heard;
  int cards = 0;
  // These calls replace the handlers set by start(), which is why `claimed` plays no part here.
  calendar->setClaimHandler(owner, [&heard](int day) { heard.push_back(day); });
  calendar->setCardHandler(owner, [&cards](SceneObject&, int, const CalendarReward&) { ++cards; });
  EXPECT_EQ(cards, 6) << "the cards built already are handed over at once";
  engine->frames(1);
  EXPECT_TRUE(claimButton()->isInteractable());

  engine->destroy(grants);
  engine->frames(1);
  LogCapture log;
  // Day 1 is still open; the button is greyed only because nobody is left to grant the reward.
  EXPECT_FALSE(claimButton()->isInteractable());
  EXPECT_FALSE(calendar->claim());
  EXPECT_TRUE(heard.empty());
  ASSERT_EQ(log.errors().size(), 1u);
  EXPECT_NE(log.errors()[0].find("no claim handler"), std::string::npos);
  calendar->setCardHandler([](SceneObject&, int, const CalendarReward&) {});  // refills with nobody gone
  // The refill went to the new handler alone; a call to the old one would have raised the count.
  EXPECT_EQ(cards, 6);
  EXPECT_TRUE(calendar->claimable());
}

// A calendar made in code, without card template: its button is wired once it first runs, and
// two days make a round.
TEST(DailyCalendarInCode, TheButtonClaimsAndTwoDaysMakeARound) {
  // UTC has no clock changes, so advancing 86400 seconds lands exactly on the next opening.
  test::Zone zone("UTC");
  Engine engine;
  installHeadlessServices(engine, nullptr);
  auto clock = std::make_shared<SimulatedClock>(engine, toInstant(*LocalTime::parse("2027-01-05T09:00")));
  engine.setService<Clock>(clock);
  auto* calendar = engine.create("calendar")->add<SimpleDailyCalendar>();
  calendar->rewards = {{"Coins", 10, ""}, {"Coins", 20, ""}};
  Button* button = engine.create("claim")->add<Button>();
  // The button has to be assigned before the first frame, as that is when the calendar attaches
  // its click handler.
  calendar->claimButton = button;
  std::vector<int> days;
  calendar->setClaimHandler([&](int day) { days.push_back(day); });
  engine.frames(1);
  EXPECT_TRUE(calendar->cards().empty());
  EXPECT_TRUE(button->click());
  EXPECT_FALSE(button->click()) << "greyed until the next day";
  clock->advance(86400);
  engine.frames(1);
  EXPECT_TRUE(button->click());
  clock->advance(86400);
  engine.frames(1);
  EXPECT_TRUE(button->click());
  // The third claim comes after the last of two rewards, so it is day 1 again.
  EXPECT_EQ(days, (std::vector<int>{1, 2, 1}));
  // Destroyed, the calendar's handler on the button does nothing.
  clock->advance(86400);
  engine.destroy(&calendar->object());
  engine.frames(1);
  // The button is forced on so that the click is not stopped there. With another day due as well,
  // a handler still working would add a fourth entry.
  button->interactable = true;
  button->click();
  EXPECT_EQ(days.size(), 3u);
}
