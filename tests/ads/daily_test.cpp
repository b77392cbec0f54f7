// The daily reminder and the daily-reward claim: the reminder's channel and its one-day-ahead
// schedule (across a change to summer time), what arrives while the game runs or while it is
// closed, the subscription's end; each day's prize and text, the cards, the missing pieces, and
// the calendar's days across two runs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "ads/daily_reward.h"
#include "ads/mobile_android_notification.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "state/stats.h"
#include "platform/notify/notifications.h"
#include "platform/services/clock.h"
#include "platform/services/data_folder.h"
#include "platform/services/preferences.h"
#include "platform/ui/widgets.h"
#include "state/inventory.h"
#include "tests/support/fixture.h"
#include "tests/support/zone.h"

using namespace sf;

namespace {

LocalTime at(const char* s) { return *LocalTime::parse(s); }

Item cash() {
  Item i;
  i.Name = "Cash";
  i.Id = 0;
  return i;
}

// The main menu's wallet, as the claim sees it.
class MenuWallet : public Component, public RewardWallet {
  SF_COMPONENT(MenuWallet)
 public:
  InventoryObject* wallet = nullptr;
  const Item& cashItem() const override { return item_; }
  InventoryObject* cashWallet() const override { return wallet; }

 private:
  Item item_ = cash();
};

// Six days as the game ships them, cash on days 1 to 5 and the last character on day 6.
std::vector<Reward> sixDays() {
  std::vector<Reward> r;
  for (int amount : {250, 500, 200, 1000, 1500}) r.push_back({"Coins", amount, "coins", false});
  r.push_back({"Nova", 0, "nova", true});
  return r;
}

// The menu's daily-reward panel and its reminder over a data folder, in Berlin, started at a
// local time; started again on the same folder by `restart`.
struct Daily : ::testing::Test {
  test::Zone zone{test::kBerlin};
  test::TempFolder dir;
  std::unique_ptr<Engine> engine;
  SimulatedClock* clock = nullptr;
  LocalNotifications* service = nullptr;
  LogCapture log;
  std::unique_ptr<InventoryObject> walletAsset;
  MobileAndroidNotification* reminder = nullptr;
  DailyReward* daily = nullptr;
  SceneObject* panel = nullptr;
  Text* text = nullptr;
  Image *image = nullptr, *image2 = nullptr;
  std::vector<Reward> rewards = sixDays();
  bool withReminder = true;

  void start(const char* when) {
    engine = test::makeEngine(dir.path);
    auto c = std::make_shared<SimulatedClock>(*engine, toInstant(at(when)));
    clock = c.get();
    engine->setService<Clock>(c);
    service = &installNotifications(*engine, engine->service<DataFolder>());
    walletAsset = std::make_unique<InventoryObject>();
    walletAsset->savePath = "/wallet.save";
    (*walletAsset->Container.Items)[0]->ID = 0;
    (*walletAsset->Container.Items)[0]->item = std::make_shared<Item>(cash());
    Scene& s = engine->beginScene("MainMenu");
    if (withReminder) reminder = s.create("reminder")->add<MobileAndroidNotification>();
    auto* menu = s.create("menu")->add<MenuWallet>();
    menu->wallet = walletAsset.get();
    panel = s.create("rewardPanel");
    panel->setActive(false);
    text = s.create("text", panel)->add<Text>();
    image = s.create("image", panel)->add<Image>();
    image2 = s.create("image2", panel)->add<Image>();
    image2->object().setActive(false);
    daily = s.create("daily")->add<DailyReward>();
    daily->rewards = rewards;
    daily->panelReward = panel;
    daily->textReward = text;
    daily->imageReward = image;
    daily->imageReward2 = image2;
    daily->_menu = menu;
    engine->startScene();
  }
  int walletFile() {
    walletAsset->Load();
    return walletAsset->firstAmount();
  }
  std::vector<ScheduledNotification> reminders() const { return service->pending(); }
  PreferenceStore& prefs() { return *engine->service<PreferenceStore>(); }
};

}  // namespace

// The reminder's channel with every value the phone is given; a claim at 20:00 on the evening
// before summer time schedules "Daily Reward" for 20:00 the next day on the clock, and logs it.
TEST_F(Daily, TheReminderIsScheduledForTheSameTimeTomorrow) {
  start("2027-03-27T20:00");
  const NotificationChannel* ch = service->channel("channel_id");
  ASSERT_NE(ch, nullptr);
  EXPECT_EQ(ch->name, "Default Channel");
  EXPECT_EQ(ch->description, "Generic notifications");
  EXPECT_EQ(int(ch->importance), 3);
  EXPECT_FALSE(ch->canBypassDnd);
  EXPECT_FALSE(ch->canShowBadge);
  EXPECT_FALSE(ch->enableLights);
  EXPECT_FALSE(ch->enableVibration);
  EXPECT_TRUE(ch->vibrationPattern.empty());
  EXPECT_EQ(int(ch->lockScreenVisibility), 0);
  reminder->Notification();
  reminder->Notification();
  const auto due = reminders();
  ASSERT_EQ(due.size(), 2u) << "every call schedules one more";
  EXPECT_EQ(due[0].channel, "channel_id");
  EXPECT_EQ(due[0].notification.title, "Daily Reward");
  EXPECT_EQ(due[0].notification.text, "Your daily reward is ready to be claimed.");
  EXPECT_EQ(due[0].notification.fireTime, at("2027-03-28T20:00"));
  EXPECT_EQ(due[0].notification.smallIcon, "");
  EXPECT_EQ(log.count("notification"), 2);
  // 23 hours of real time across the change: not due a second before 20:00.
  clock->set(toInstant(at("2027-03-28T19:59:59")));
  service->update();
  EXPECT_EQ(reminders().size(), 2u);
}

// A reminder that comes due while the game runs writes its received line; one that came due
// while it was closed counts as delivered at the next start, without the line.
TEST_F(Daily, RemindersDueWhileRunningAndWhileClosed) {
  start("2027-03-01T09:00");
  reminder->Notification();
  const int id = reminders().at(0).id;
  clock->set(at("2027-03-02T09:00"));
  engine->frame(1.f / 60);
  EXPECT_TRUE(log.contains("Notification received : " + std::to_string(id) +
                           "\n\n Notification received: \n .Title: Daily Reward\n .Body: Your daily reward is ready "
                           "to be claimed.\n .Channel: channel_id"))
      << log.texts().back();
  reminder->Notification();  // for 2027-03-03T09:00
  engine.reset();
  log.clear();
  start("2027-03-04T10:00");
  engine->frame(1.f / 60);
  EXPECT_TRUE(reminders().empty());
  EXPECT_EQ(log.count("Notification received"), 0);
  EXPECT_TRUE(service->find(id + 1) && service->find(id + 1)->delivered);
}

// A second reminder takes over the instance and registers the same channel; a destroyed one
// hears nothing more.
TEST_F(Daily, TheLastReminderIsTheInstanceAndADestroyedOneHearsNothing) {
  start("2027-03-01T09:00");
  MobileAndroidNotification* later = engine->create("later")->add<MobileAndroidNotification>();
  engine->frame(1.f / 60);
  EXPECT_EQ(MobileAndroidNotification::instance, later);
  EXPECT_EQ(service->channels().size(), 1u);
  later->Notification();
  engine->destroy(&reminder->object());
  engine->destroy(&later->object());
  engine->frame(1.f / 60);
  EXPECT_EQ(MobileAndroidNotification::instance, nullptr);
  clock->set(at("2027-03-02T09:00"));
  engine->frame(1.f / 60);
  EXPECT_EQ(service->showing().size(), 1u) << "the phone still shows it";
  EXPECT_EQ(log.count("Notification received"), 0);
}

// Each day's prize: the panel, its picture, its text, the reminder, and the grant: cash into the
// wallet's file on days 1 to 5, the last character's unlock key on day 6, nothing on day 7 of a
// longer list; a day the list does not have shows and grants nothing.
TEST_F(Daily, EachDaysPrizeAndText) {
  rewards.push_back({"Hat", 0, "hat", false});
  struct Case {
    int day;
    const char* text;
    int cash;
    bool second, shown;
  } cases[] = {{1, "You got 250 Coins!", 250, false, true},
               {3, "You got 200 Coins!", 200, false, true},
               {5, "You got 1500 Coins!", 1500, false, true},
               {6, "You got Nova!", 0, true, true},
               {7, "You got Hat!", 0, false, true},
               {8, "", 0, false, false},
               {0, "", 0, false, false}};
  start("2027-03-01T09:00");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.day);
    panel->setActive(false);
    text->text.clear();
    const int before = walletFile();
    const size_t reminded = reminders().size();
    log.clear();
    daily->OnClaimPrize(c.day);
    EXPECT_EQ(panel->activeSelf(), c.shown);
    EXPECT_EQ(text->text, c.text);
    EXPECT_EQ(walletFile() - before, c.cash);
    // Set by day 6 and by nothing else; it stays set for the later cases.
    EXPECT_EQ(prefs().getInt("UnlockedCharacter5"), c.day >= 6 || c.day < 1 ? 1 : 0);
    if (c.shown) {
      EXPECT_EQ(reminders().size(), reminded + 1);
      EXPECT_EQ(image->object().activeSelf(), !c.second);
      EXPECT_EQ(image2->object().activeSelf(), c.second);
      EXPECT_EQ(image->sprite, daily->rewards[size_t(c.day - 1)].sprite);
      EXPECT_TRUE(log.errors().empty());
    } else {
      EXPECT_EQ(reminders().size(), reminded);
      EXPECT_EQ(log.errors().size(), 1u);
    }
  }
}

// Without a reminder in the scene the claim says so, and the prize is still granted.
TEST_F(Daily, AMissingReminderStillGrantsThePrize) {
  withReminder = false;
  start("2027-03-01T09:00");
  daily->OnClaimPrize(2);
  EXPECT_EQ(walletFile(), 500);
  EXPECT_EQ(storeStats(*engine).earned, (std::map<Income, long long>{{Income::dailyReward, 500}}));
  EXPECT_EQ(text->text, "You got 500 Coins!");
  EXPECT_EQ(log.errors(), std::vector<std::string>{"DailyReward: no MobileAndroidNotification in the scene, so no reminder is scheduled"});
}

// A card shows its day, the amount with or without the unit's name (the unit alone for a prize
// without amount), and the second picture instead of the first where the prize says so.
TEST_F(Daily, CardsShowTheirDayAmountAndPicture) {
  struct Case {
    Reward reward;
    bool names;
    const char* amount;
  } cases[] = {{{"Coins", 200, "coins", false}, true, "200 Coins"},
               {{"Coins", 200, "coins", false}, false, "200"},
               {{"Nova", 0, "nova", true}, true, "Nova"},
               {{"Hat", 1, "hat", false}, true, "1 Hat"}};
  start("2027-03-01T09:00");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.amount);
    SceneObject* card = engine->create("card");
    CalendarCard* cc = card->add<CalendarCard>();
    cc->dayLabel = engine->create("day", card)->add<Text>();
    cc->amountLabel = engine->create("amount", card)->add<Text>();
    cc->picture = engine->create("pic", card)->add<Image>();
    cc->secondPicture = engine->create("pic2", card)->add<Image>();
    cc->secondPicture->object().setActive(false);
    cc->showRewardNames = c.names;
    DailyReward::ShowCard(*card, 3, c.reward);
    EXPECT_EQ(cc->dayLabel->text, "Day 3");
    EXPECT_EQ(cc->amountLabel->text, c.amount);
    EXPECT_EQ(cc->picture->object().activeSelf(), !c.reward.imageSetter);
    EXPECT_EQ(cc->secondPicture->object().activeSelf(), c.reward.imageSetter);
    EXPECT_EQ(cc->picture->sprite, c.reward.sprite);
  }
}

// Through the calendar: day 1 at once, nothing more that day; a run one day later claims day 2
// and not day 3; each claim leaves a reminder for the same time the next day.
TEST_F(Daily, TheCalendarGivesOneDayADay) {
  start("2027-03-01T09:00");
  EXPECT_TRUE(daily->claim());
  EXPECT_EQ(walletFile(), 250);
  EXPECT_FALSE(daily->claim());
  ASSERT_EQ(reminders().size(), 1u);
  EXPECT_EQ(reminders()[0].notification.fireTime, at("2027-03-02T09:00"));
  engine.reset();
  start("2027-03-02T09:00");
  EXPECT_EQ(daily->currentDay(), 2);
  EXPECT_TRUE(daily->claim());
  EXPECT_FALSE(daily->claim());
  EXPECT_EQ(walletFile(), 750);
  EXPECT_EQ(daily->currentDay(), 3);
}
