#pragma once
// The daily login-reward calendar: a list of days with one prize each, of which one at a time
// can be claimed. Its rules:
// - the first day can be claimed at once;
// - after a claim the next day opens one local calendar day later, at the same wall time (the
//   time a reminder sent at the claim fires: 20:00 stays 20:00 across daylight saving);
// - a day not claimed stays open: nothing is lost by missing days;
// - the latest clock reading the calendar has seen is kept with its progress, and a day never
//   opens before it: a clock turned back shows the calendar as it stood at that reading (with
//   a line in the log) until the clock passes it again, so turning the clock back and forth
//   gives no more claims than a day gives;
// - after the last day the calendar starts over at day 1.
// Progress lives in the preference store under `prefsKey` + ".day" (the 0-based day the next
// claim gives), + ".nextHigh" / ".nextLow" (the upper and lower 32 bits of the 64-bit instant
// the next day opens, in seconds since 1970, each kept as an int; absent means open) and
// + ".seenHigh" / ".seenLow" (the latest clock reading seen, alike; written at each claim and
// when the calendar starts on a later clock).
// The claim button is wired when the calendar is created (or first activated, for one made in
// code).
// The game adds what a prize is and does: a claim handler, called once per claim with the
// 1-based day, and a card handler that fills each day card with its day and reward. A handler
// set for a component ends when that component is destroyed.
#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/data/loader.h"
#include "platform/engine/event.h"
#include "platform/engine/object.h"

namespace sf {

class Button;
class Image;
class Text;

// One day's prize as the platform knows it; a game may bring a record of its own.
struct CalendarReward {
  SF_RECORD(CalendarReward, unit, reward, sprite)
  std::string unit;    // the prize's unit, or its name when it has no amount
  int reward = 0;      // amount; 0 for a prize without one
  std::string sprite;  // picture
};

// The parts of one day card, on the root of the card template.
class CalendarCard : public Component {
  SF_COMPONENT(CalendarCard)
 public:
  static void describe(TypeBuilder<Self>& t);

  Handle<Text> dayLabel;
  Handle<Text> amountLabel;
  Handle<Image> picture;
  Handle<Image> secondPicture;
  Handle<SceneObject> claimedMark;  // shown on days claimed in this round
  Handle<SceneObject> todayMark;    // shown on the day that can be claimed now
  bool showRewardNames = true;         // the amount is followed by the unit's name

  int day = 0;  // 1-based; set by the calendar
};

class DailyCalendar : public Component {
  SF_COMPONENT(DailyCalendar)
 public:
  // A game's own calendar type takes these with base<DailyCalendar>() and adds its "rewards".
  static void describe(TypeBuilder<Self>& t);

  // --- designer-set
  TemplateRef cardTemplate;           // placed once per day, day 1 first
  Handle<SceneObject> cardParent;     // where the cards go; null: the calendar's own object
  Vec2 firstCardAt{0.f, 0.f};         // local position of day 1's card, in pixels
  Vec2 cardStep{220.f, 0.f};          // pixels from one card to the next in a row
  int cardsPerRow = 0;                // cards; 0: all in one row
  Vec2 rowStep{0.f, -300.f};          // pixels from one row to the next
  Handle<Button> claimButton;         // interactable only while a day can be claimed
  Handle<Text> countdownLabel;
  std::string countdownFormat = "Next reward in {0}";  // {0}: hours:minutes:seconds
  std::string readyText = "Your reward is ready!";
  std::string prefsKey = "DailyCalendar";

  // --- the game's hooks
  using ClaimHandler = std::function<void(int day)>;
  // Replaces the claim handler (null: none).
  void setClaimHandler(ClaimHandler handler);
  void setClaimHandler(const Component& owner, ClaimHandler handler);

  // --- state
  int dayCount() const { return rewardCount(); }
  // The 1-based day the next claim gives (0 when the list is empty).
  int currentDay() const;
  bool claimable() const;
  // The instant the current day opens (at or before now when claimable).
  int64_t opensAt() const;
  int64_t secondsUntilOpen() const;
  // "23:59:58" until the next day opens, "00:00:00" when one is open.
  std::string countdown() const;
  // What the countdown label shows.
  std::string countdownLabelText() const;
  // Claims the current day when it is open: saves the progress, then calls the claim handler
  // once with the day. False (changing nothing) when no day is open or no handler is set.
  bool claim();

  // The cards built so far, day 1 first (empty before the calendar's first activation). The
  // calendar shows its marks through the CalendarCard on a card's root, if the template has one.
  std::vector<SceneObject*> cards() const;

  void onCreated() override;
  void onFirstActivated() override;
  void onFrame() override;

 protected:
  virtual int rewardCount() const = 0;
  // Hands the card of `day` to the game's card handler.
  virtual void fillCard(SceneObject& card, int day) = 0;
  void fillAllCards();

 private:
  struct Progress {
    int day = 0;         // 0-based day the next claim gives
    int64_t opens = 0;   // when it opens
  };
  Progress progress() const;
  void store(const Progress& p) const;
  // The clock's reading, or the latest one seen when the clock reads earlier.
  int64_t now() const;
  int64_t storedSeen() const;
  void storeSeen(int64_t at) const;
  void buildCards();
  void refresh();
  void wireButton();

  Event<int> onClaim_;  // one handler at most
  struct Card {
    Handle<SceneObject> object;
    int day;
  };
  // The cards still there: one someone destroyed or moved elsewhere is not touched again.
  std::vector<Card> liveCards() const;
  std::vector<Card> cards_;
  Handle<SceneObject> cardsParent_;
  Handle<Button> wired_;
  mutable Progress unsaved_;  // the progress when there is no preference store
  mutable bool warnedDay_ = false;
  mutable int64_t seen_ = INT64_MIN;  // the latest clock reading seen in this run or stored
  mutable bool warnedClock_ = false;
};

// A calendar over a reward record of the game's choosing.
template <class R>
class DailyCalendarOf : public DailyCalendar {
 public:
  std::vector<R> rewards;  // designer-set: day 1 first

  using CardHandler = std::function<void(SceneObject& card, int day, const R& reward)>;
  // Called for each card built, and at once for the cards built before it was set.
  void setCardHandler(CardHandler handler) {
    onCard_.clear();
    if (handler) onCard_.add(std::move(handler));
    fillAllCards();
  }
  void setCardHandler(const Component& owner, CardHandler handler) {
    onCard_.clear();
    if (handler) onCard_.add(owner, std::move(handler));
    fillAllCards();
  }

 protected:
  int rewardCount() const override { return int(rewards.size()); }
  void fillCard(SceneObject& card, int day) override {
    if (day >= 1 && day <= int(rewards.size())) onCard_.raise(card, day, rewards[size_t(day - 1)]);
  }

 private:
  Event<SceneObject&, int, const R&> onCard_;  // one handler at most
};

// The calendar with the platform's own reward record.
class SimpleDailyCalendar : public DailyCalendarOf<CalendarReward> {
  SF_COMPONENT(SimpleDailyCalendar)
 public:
  static void describe(TypeBuilder<Self>& t);
};

}  // namespace sf
