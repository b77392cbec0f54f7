// The simulated local notification service: channels, scheduling in local wall time, delivery
// while running and at the next start, and its file in the data folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/notify/notifications.h"
#include "platform/services/clock.h"
#include "platform/services/data_folder.h"
#include "platform/services/headless.h"
#include "tests/support/fixture.h"
#include "tests/support/zone.h"

using namespace sf;
namespace fs = std::filesystem;

namespace {

// The parse result is dereferenced unchecked, so the text must be a valid local time such as
// 2027-03-27T20:00.
LocalTime at(const char* s) { return *LocalTime::parse(s); }

// A component that shows what the service delivers.
class Banner : public Component {
  SF_COMPONENT(Banner)
 public:
  // Written through a captured pointer by a handler, so a call after the component is gone would
  // touch freed memory and not pass unnoticed.
  int shown = 0;
};

NotificationChannel reminderChannel() {
  // Also serves as the changed settings when a channel with the same id is registered again, so it
  // must differ from the fuller channel in that test.
  NotificationChannel c;
  c.id = "daily";
  c.name = "Reminders";
  c.description = "Once a day";
  c.importance = Importance::normal;
  c.canShowBadge = false;
  c.lockScreenVisibility = LockScreenVisibility::privateContent;
  return c;
}

Notification note(const char* title, LocalTime fire) {
  Notification n;
  n.title = title;
  // Derived from the title, so a test can tell that both fields arrived: "Daily" must come with
  // "Daily text".
  n.text = std::string(title) + " text";
  n.fireTime = fire;
  return n;
}

std::string slurp(const std::string& p) {
  // Binary mode keeps the bytes as they are, which the comparison with a damaged file's contents
  // relies on. A file that cannot be opened gives an empty string.
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// An engine over a data folder with its clock set to a local time in Berlin.
struct NotifyTest : ::testing::Test {
  // Members are initialised in this order: the zone is in place before local times are converted,
  // and the folder path exists before the engine and the data folder take it.
  test::Zone zone{test::kBerlin};
  test::TempFolder dir;
  std::unique_ptr<Engine> engine = test::makeEngine(dir.path);
  DataFolder folder{dir.path};
  // Not owned: the engine's service holds the clock. setClock renews this pointer, and must do so
  // whenever the engine is replaced.
  SimulatedClock* clock = nullptr;

  // The evening before Berlin goes over to summer time, so the next day at the same wall time is
  // 23 hours away, not 24.
  void SetUp() override { setClock(at("2027-03-27T20:00")); }
  void setClock(LocalTime t) {
    auto c = std::make_shared<SimulatedClock>(*engine, toInstant(t));
    clock = c.get();
    engine->setService<Clock>(c);
  }
  // A fresh engine on the same folder: the game started again, at `t`.
  LocalNotifications& restartAt(LocalTime t) {
    // The clock is set before the service is installed, because installing reads the file and
    // marks what fell due in the meantime; the wrong time there would change the outcome. Use the
    // returned reference from here on, not one obtained from the engine before.
    engine = test::makeEngine(dir.path);
    setClock(t);
    return installNotifications(*engine, &folder);
  }
  std::string file() const { return dir.path + "/" + LocalNotifications::kFileName; }
  // Read from disk at each call, so it shows what has really been written and not what the service
  // holds in memory. Broken JSON throws, which fails the test.
  nlohmann::json fileJson() const { return nlohmann::json::parse(slurp(file())); }
};

}  // namespace

TEST_F(NotifyTest, ChannelsAreKeptWithEveryFieldAndRegisteringAgainIsHarmless) {
  LocalNotifications& n = installNotifications(*engine, &folder);
  NotificationChannel c = reminderChannel();
  c.importance = Importance::high;
  c.canBypassDnd = true;
  c.enableLights = true;
  c.enableVibration = true;
  c.vibrationPattern = {0, 250, 100, 250};
  c.lockScreenVisibility = LockScreenVisibility::secret;
  n.registerChannel(c);
  n.registerChannel(c);
  ASSERT_EQ(n.channels().size(), 1u);

  const auto saved = fileJson()["channels"][0];
  // The file stores the enums as numbers: 4 is high and -1 is secret. Together with the values
  // below this pins them, since renumbering an enum would change the meaning of files already
  // saved.
  EXPECT_EQ(saved["importance"], 4);
  EXPECT_EQ(saved["lockScreenVisibility"], -1);
  EXPECT_EQ(saved["vibrationPattern"], nlohmann::json({0, 250, 100, 250}));
  EXPECT_EQ(int(Importance::none), 0);
  EXPECT_EQ(int(Importance::low), 2);
  EXPECT_EQ(int(Importance::normal), 3);
  EXPECT_EQ(int(LockScreenVisibility::privateContent), 0);
  EXPECT_EQ(int(LockScreenVisibility::publicContent), 1);

  LocalNotifications& again = restartAt(at("2027-03-27T20:00"));
  ASSERT_NE(again.channel("daily"), nullptr);
  // Compares the whole channel, so a field that is not written or not read back shows up here even
  // without a check of its own.
  EXPECT_EQ(*again.channel("daily"), c);
  // Registered again at the next start, with changed settings: still one channel, the new ones.
  again.registerChannel(reminderChannel());
  ASSERT_EQ(again.channels().size(), 1u);
  EXPECT_EQ(*again.channel("daily"), reminderChannel());
}

TEST_F(NotifyTest, SendingNeedsARegisteredChannelAndGivesIncreasingIds) {
  LocalNotifications& n = installNotifications(*engine, &folder);
  LogCapture log;
  // 0 is the answer for a refused send, which is why real ids start at 1. The notification is
  // dropped, not held until the channel is registered.
  EXPECT_EQ(n.send(note("Lost", at("2027-03-28T20:00")), "daily"), 0);
  ASSERT_EQ(log.errors().size(), 1u);
  EXPECT_NE(log.errors()[0].find("no channel \"daily\""), std::string::npos) << log.errors()[0];
  EXPECT_TRUE(n.all().empty());

  n.registerChannel(reminderChannel());
  const int a = n.send(note("A", at("2027-03-28T20:00")), "daily");
  const int b = n.send(note("B", at("2027-03-28T20:00")), "daily");
  EXPECT_GE(a, 1);
  // Both have the same fire time, so the id follows the order of sending and nothing else.
  EXPECT_EQ(b, a + 1);
  ASSERT_EQ(n.pending().size(), 2u);
  // The file shows the fire time as the wall clock will.
  const auto saved = fileJson()["notifications"];
  ASSERT_EQ(saved.size(), 2u);
  EXPECT_EQ(saved[0]["fireTime"], "2027-03-28T20:00:00");
  EXPECT_EQ(saved[0]["delivered"], false);

  EXPECT_TRUE(n.cancel(a));
  // The second cancel finds nothing, so its result tells whether something was removed.
  EXPECT_FALSE(n.cancel(a));
  // Ids are not given twice, not even after a restart.
  LocalNotifications& again = restartAt(at("2027-03-27T21:00"));
  // If a was 1 and b was 2, this one gets 3: the cancelled 1 is not handed out again, although
  // only b is left in the list.
  EXPECT_EQ(again.send(note("C", at("2027-03-28T20:00")), "daily"), b + 1);
}

// A reminder one day ahead of 20:00 the evening before summer time starts fires at 20:00 on
// the clock, 23 hours later: not a second sooner.
TEST_F(NotifyTest, DueWhileRunningCallsEveryHandlerOnceAndShowsAPopup) {
  LocalNotifications& n = installNotifications(*engine, &folder);
  n.registerChannel(reminderChannel());
  // plusDays moves the calendar day and keeps the wall time: 20:00 on the 27th becomes 20:00 on
  // the 28th. Adding 24 hours to the instant instead would give 21:00.
  const int id = n.send(note("Daily", clock->localNow().plusDays(1)), "daily");
  std::vector<ReceivedNotification> got;
  int second = 0;
  n.subscribe([&](const ReceivedNotification& r) { got.push_back(r); });
  n.subscribe([&](const ReceivedNotification&) { ++second; });

  // 82799 seconds bring the clock to 19:59:59 in summer time. The two frames that follow let the
  // service look while the last second is still running.
  clock->advance(23 * 3600 - 1);
  engine->frames(2);
  EXPECT_TRUE(got.empty()) << "delivered at " << clock->localNow().text();
  EXPECT_EQ(clock->localNow(), at("2027-03-28T19:59:59"));
  // Enough frames to carry the clock past 20:00:00. Several of them run after the due moment, so a
  // repeated delivery would already show in the counts.
  engine->frames(60);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(second, 1);
  EXPECT_EQ(got[0].id, id);
  EXPECT_EQ(got[0].channel, "daily");
  EXPECT_EQ(got[0].notification.title, "Daily");
  EXPECT_EQ(got[0].notification.text, "Daily text");
  EXPECT_TRUE(n.find(id)->delivered);
  // The mark must reach the file, not just memory, or the next start would find the notification
  // undelivered again.
  EXPECT_EQ(fileJson()["notifications"][0]["delivered"], true);

  ASSERT_EQ(n.showing().size(), 1u);
  EXPECT_EQ(n.showing()[0].title, "Daily");
  // Time passes through frames here, not through a jump of the clock, and takes the pop-up beyond
  // its display time.
  engine->frames(60 * 6);
  EXPECT_TRUE(n.showing().empty()) << "the pop-up stays for a few seconds";
  EXPECT_EQ(got.size(), 1u) << "delivered once";

  // One due at once comes at the next frame, also within the second the service last looked.
  n.send(note("Now", clock->localNow()), "daily");
  // The fire time equals the current second. A service that took only times later than its last
  // look would skip it for good.
  engine->frames(1);
  EXPECT_EQ(got.size(), 2u);
}

TEST_F(NotifyTest, DueWhileNotRunningIsDeliveredAtTheNextStartWithoutCallbacks) {
  {
    // The scope ends this reference before the restart replaces the engine it came from.
    LocalNotifications& n = installNotifications(*engine, &folder);
    n.registerChannel(reminderChannel());
    n.send(note("Yesterday's", at("2027-03-28T20:00")), "daily");
    n.send(note("Tomorrow's", at("2027-03-30T20:00")), "daily");
  }
  // On the 29th at 08:00 the first notification is twelve hours late and the second is still a day
  // and a half ahead, so one start covers both outcomes.
  LocalNotifications& n = restartAt(at("2027-03-29T08:00"));
  int calls = 0;
  n.subscribe([&](const ReceivedNotification&) { ++calls; });
  engine->frames(5);
  // The late one was settled while the service was being installed, before a handler could
  // subscribe. The frames show that it is not saved up for the first subscriber either.
  EXPECT_EQ(calls, 0);
  EXPECT_TRUE(n.showing().empty());
  ASSERT_EQ(n.all().size(), 2u);
  EXPECT_TRUE(n.all()[0].delivered);
  EXPECT_FALSE(n.all()[1].delivered);
  EXPECT_EQ(fileJson()["notifications"][0]["delivered"], true) << "marked in the file at the start";

  // The other one still comes while the game runs.
  clock->set(at("2027-03-30T20:00"));
  // The clock stands exactly at the fire time: due means reached, not passed.
  engine->frames(1);
  EXPECT_EQ(calls, 1);
}

TEST_F(NotifyTest, AHandlerMayUnsubscribeItselfAndOthers) {
  LocalNotifications& n = installNotifications(*engine, &folder);
  n.registerChannel(reminderChannel());
  // Both fire times equal the starting clock, so a single frame delivers the two of them.
  n.send(note("One", at("2027-03-27T20:00")), "daily");
  n.send(note("Two", at("2027-03-27T20:00")), "daily");
  int first = 0, other = 0;
  // Captured by reference, because the second handler gets its id only after the first lambda has
  // been made.
  int otherId = 0;
  const int self = n.subscribe([&](const ReceivedNotification&) {
    ++first;
    // Changes the handler list while a delivery is going through it, so the service must not rely
    // on that list staying the same during the calls.
    n.unsubscribe(otherId);
  });
  otherId = n.subscribe([&](const ReceivedNotification&) { ++other; });
  (void)self;
  engine->frames(1);
  EXPECT_EQ(first, 2);
  // Handlers run in the order they subscribed. The first removes the other before its turn, and
  // that counts at once, even for the notification being delivered.
  EXPECT_EQ(other, 0);
}

// The service outlives scenes: a handler subscribed for a component ends with it, also when an
// earlier handler of the same delivery destroys it.
TEST_F(NotifyTest, AHandlerOfADestroyedComponentIsNotCalled) {
  LocalNotifications& n = installNotifications(*engine, &folder);
  n.registerChannel(reminderChannel());
  n.send(note("One", at("2027-03-27T20:00")), "daily");
  SceneObject* lateObject = engine->create("late");
  auto* early = engine->create("early")->add<Banner>();
  auto* late = lateObject->add<Banner>();
  int earlyHeard = 0, lateHeard = 0, freeHeard = 0;
  // The order of the three subscriptions matters: this one must run before the handler whose
  // component it destroys, and the free one after it.
  n.subscribe(*early, [&](const ReceivedNotification&) {
    ++earlyHeard;
    engine->destroy(lateObject);
  });
  // The pointer is captured by value, as it would be in a component's own handler. It dangles once
  // the object is destroyed, so the service has to drop the handler by its owner.
  n.subscribe(*late, [&, late](const ReceivedNotification&) { ++lateHeard, ++late->shown; });
  n.subscribe([&](const ReceivedNotification&) { ++freeHeard; });
  engine->frames(1);
  EXPECT_EQ(earlyHeard, 1);
  EXPECT_EQ(lateHeard, 0);  // under the address sanitizer: no write into the freed banner
  // Dropping a handler in the middle must not cut the delivery short: the one after it is still
  // called.
  EXPECT_EQ(freeHeard, 1);

  // The other case: the component goes between two deliveries. Its count stays at 1 while the
  // handler without an owner reaches 2.
  engine->destroy(&early->object());
  n.send(note("Two", at("2027-03-27T20:00")), "daily");
  engine->frames(1);
  EXPECT_EQ(earlyHeard, 1);
  EXPECT_EQ(freeHeard, 2);
}

TEST_F(NotifyTest, ADamagedFileIsSetAsideAndTheServiceStartsEmpty) {
  const std::string good = R"({"nextId": 3, "channels": [{"id": "daily", "name": "n", "description": "d",
    "importance": 3, "canBypassDnd": false, "canShowBadge": false, "enableLights": false, "enableVibration": false,
    "vibrationPattern": [], "lockScreenVisibility": 0}], "notifications": [{"id": 2, "channel": "daily",
    "title": "t", "text": "x", "fireTime": "2027-03-29T20:00:00", "smallIcon": "", "largeIcon": "",
    "intentData": "", "delivered": false}]})";
  struct Case {
    std::string contents;
    std::string why;
  };
  // Replaces the first match only, so the searched text must be unique up to there: "id": 2 finds
  // the notification, because the channel's id is a string. Text that is absent makes replace
  // throw, so a case cannot silently test the good file.
  auto with = [&](const std::string& from, const std::string& to) {
    std::string s = good;
    s.replace(s.find(from), from.size(), to);
    return s;
  };
  // Each edit breaks one rule, and the second text must appear in the logged error. The explicit
  // length 14 keeps the zero byte inside the string. 99999999999 is a whole number but too large
  // for a 32-bit id, and 0 is what send returns for a refusal.
  const Case cases[] = {
      {"{not json", "not valid JSON"},
      {"[1, 2]", "not a JSON object"},
      {std::string("{\"nextId\": 1\0}", 14), "binary data"},
      {with("\"fireTime\": \"2027-03-29T20:00:00\"", "\"fireTime\": \"tomorrow\""), "fireTime"},
      {with("\"fireTime\": \"2027-03-29T20:00:00\"", "\"fireTime\": 1800000000"), "fireTime"},
      {with("\"importance\": 3", "\"importance\": 1"), "importance"},
      {with("\"lockScreenVisibility\": 0", "\"lockScreenVisibility\": 7"), "lockScreenVisibility"},
      {with("\"id\": 2", "\"id\": 0"), "\"id\""},
      {with("\"id\": 2", "\"id\": 99999999999"), "\"id\""},
      {with("\"delivered\": false", "\"delivered\": 0"), "delivered"},
      {with("\"nextId\": 3", "\"nextId\": \"3\""), "nextId"},
      {with("\"title\": \"t\",", ""), "no \"title\""},
      {with("\"channels\"", "\"chanels\""), "unknown entry"},
  };
  {
    // The temporary stream closes at the end of the statement, so the contents are on disk before
    // the restart reads them. This sound file is the control: without it, the cases below could be
    // failing for a reason they share.
    std::ofstream(file(), std::ios::binary) << good;
    LocalNotifications& n = restartAt(at("2027-03-27T20:00"));
    ASSERT_EQ(n.pending().size(), 1u) << "the good file reads";
    EXPECT_EQ(n.movedAside(), "");
  }
  for (const Case& c : cases) {
    // Clears what the round before left, its saved file and the one set aside, so movedAside can
    // only refer to this case.
    for (const auto& e : fs::directory_iterator(dir.path)) fs::remove_all(e.path());
    std::ofstream(file(), std::ios::binary) << c.contents;
    // Must exist before the restart, because the error is logged while the service is being
    // installed.
    LogCapture log;
    LocalNotifications& n = restartAt(at("2027-03-27T20:00"));
    EXPECT_TRUE(n.all().empty()) << c.why;
    EXPECT_TRUE(n.channels().empty()) << c.why;
    ASSERT_EQ(log.errors().size(), 1u) << c.why;
    EXPECT_NE(log.errors()[0].find("Damaged notification file"), std::string::npos) << log.errors()[0];
    EXPECT_NE(log.errors()[0].find(c.why), std::string::npos) << log.errors()[0];
    ASSERT_NE(n.movedAside(), "") << c.why;
    EXPECT_EQ(slurp(n.movedAside()), c.contents) << "the damaged file is kept as it was";
    // The service goes on and writes a sound file.
    n.registerChannel(reminderChannel());
    EXPECT_NE(n.send(note("New", at("2027-03-28T20:00")), "daily"), 0);
    // A further restart reads the new file: one pending notification shows that the damage did not
    // carry over into what was written. It also replaces the engine, so n must not be used after
    // this.
    EXPECT_EQ(restartAt(at("2027-03-27T20:00")).pending().size(), 1u) << c.why;
  }
}

TEST_F(NotifyTest, AServiceWithoutAFolderKeepsItsNotificationsInMemory) {
  LocalNotifications& n = installNotifications(*engine, nullptr);
  n.registerChannel(reminderChannel());
  // Due 30 seconds after the starting clock, so it has to wait in memory for a while before it is
  // delivered.
  EXPECT_NE(n.send(note("Kept", at("2027-03-27T20:00:30")), "daily"), 0);
  EXPECT_EQ(n.filePath(), "");
  // The fixture's folder exists, but the service was not given it, so nothing may turn up there.
  EXPECT_FALSE(fs::exists(file()));
  int calls = 0;
  n.subscribe([&](const ReceivedNotification&) { ++calls; });
  // At 60 frames a second this is 31 seconds, just past the fire time.
  engine->frames(60 * 31);
  EXPECT_EQ(calls, 1);
}
