/*
 * Works out which reward day is open from a stored day index and the instant it opens, measured
 * against a clock reading that never goes backwards. Reads go through progress(), which corrects
 * bad stored values on the way, and now(). claim() moves the progress on, stores it and then
 * raises the handler. The first activation wires the button, builds the cards and paints them;
 * from then on refresh() runs each frame and brings the button, countdown and marks in line with
 * that state.
 */
#include "platform/ui/daily_calendar.h"

#include <fmt/format.h>

#include <algorithm>

#include "platform/data/registry.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/save/file_io.h"
#include "platform/services/clock.h"
#include "platform/services/preferences.h"
#include "platform/ui/widgets.h"

namespace sf {

SF_REGISTER_TYPE(CalendarCard);
SF_REGISTER_TYPE(DailyCalendar);
SF_REGISTER_TYPE(SimpleDailyCalendar);

void CalendarCard::describe(TypeBuilder<CalendarCard>& t) {
  t.fields(SF_MEMBERS(dayLabel, amountLabel, picture, secondPicture, claimedMark, todayMark, showRewardNames))
      .state(SF_MEMBERS(day));
}

void DailyCalendar::describe(TypeBuilder<DailyCalendar>& t) {
  t.fields(SF_MEMBERS(cardTemplate, cardParent, firstCardAt, cardStep, cardsPerRow, rowStep, claimButton,
                      countdownLabel, countdownFormat, readyText, prefsKey))
      .ops(SF_MEMBERS(claim));
}

void SimpleDailyCalendar::describe(TypeBuilder<SimpleDailyCalendar>& t) {
  t.base<DailyCalendar>().fields(SF_MEMBERS(rewards));
}

int64_t DailyCalendar::now() const {
  const Clock* c = engine().service<Clock>();
  const int64_t clock = c ? c->now() : SystemClock().now();
  // INT64_MIN means not loaded yet, so the store is asked before the first reading; with nothing
  // stored, the value stays below the clock and the reading is accepted.
  if (seen_ == INT64_MIN) seen_ = storedSeen();
  if (clock >= seen_) {
    // Kept in memory only; claim() and onFirstActivated() write it to the store.
    seen_ = clock;
    return clock;
  }
  // Turned back: the calendar stands as it was at the latest reading, so turning the clock
  // back and forth again opens no day.
  if (!warnedClock_)
    Log::infof("Daily calendar \"{}\": the clock reads {}, before {} seen earlier; the calendar stands as it was then",
               prefsKey, localTimeAt(clock).text(), localTimeAt(seen_).text());
  warnedClock_ = true;
  return seen_;
}

int64_t DailyCalendar::storedSeen() const {
  const PreferenceStore* prefs = engine().service<PreferenceStore>();
  if (!prefs || !prefs->hasKey(prefsKey + ".seenLow")) return INT64_MIN;
  // Through uint32_t first: a low half stored as a negative int would otherwise be sign-extended
  // and fill the high half with ones. For 5,000,000,000 the halves are 1 and 705,032,704.
  const uint32_t high = uint32_t(prefs->getInt(prefsKey + ".seenHigh"));
  const uint32_t low = uint32_t(prefs->getInt(prefsKey + ".seenLow"));
  return int64_t((uint64_t(high) << 32) | low);
}

void DailyCalendar::storeSeen(int64_t at) const {
  PreferenceStore* prefs = engine().service<PreferenceStore>();
  if (!prefs) return;
  const uint64_t bits = uint64_t(at);
  prefs->setInt(prefsKey + ".seenHigh", int(uint32_t(bits >> 32)));
  prefs->setInt(prefsKey + ".seenLow", int(uint32_t(bits & 0xffffffffu)));
}

DailyCalendar::Progress DailyCalendar::progress() const {
  // With no preference store this copy, set by store(), is the progress, so claims still move on
  // from day to day.
  Progress p = unsaved_;
  if (const PreferenceStore* prefs = engine().service<PreferenceStore>()) {
    p.day = prefs->getInt(prefsKey + ".day");
    const uint32_t high = uint32_t(prefs->getInt(prefsKey + ".nextHigh"));
    const uint32_t low = uint32_t(prefs->getInt(prefsKey + ".nextLow"));
    p.opens = int64_t((uint64_t(high) << 32) | low);
  }
  const int days = rewardCount();
  if (days > 0 && (p.day < 0 || p.day >= days)) {
    // Fewer days than when it was stored, or a damaged value: a new round.
    if (!warnedDay_)
      Log::errorf("Daily calendar \"{}\": stored day {} is not one of its {} days; starting again at day 1", prefsKey,
                  p.day + 1, days);
    warnedDay_ = true;
    // Only the day is reset, not the opening instant, so a wait under way still has to run out.
    // With 7 days the valid indexes are 0 to 6; a stored 7 becomes 0.
    p.day = 0;
  }
  // A wait longer than one day from the latest reading (a damaged value, or one stored by a
  // build that followed the clock back) is cut to one day. That wait is stored, or it would move
  // on with the clock and never end.
  const int64_t latest = toInstant(localTimeAt(now()).plusDays(1));
  if (p.opens > latest) {
    p.opens = latest;
    store(p);
  }
  return p;
}

void DailyCalendar::store(const Progress& p) const {
  unsaved_ = p;
  PreferenceStore* prefs = engine().service<PreferenceStore>();
  if (!prefs) return;
  const uint64_t bits = uint64_t(p.opens);
  prefs->setInt(prefsKey + ".day", p.day);
  prefs->setInt(prefsKey + ".nextHigh", int(uint32_t(bits >> 32)));
  prefs->setInt(prefsKey + ".nextLow", int(uint32_t(bits & 0xffffffffu)));
}

int DailyCalendar::currentDay() const { return rewardCount() > 0 ? progress().day + 1 : 0; }

bool DailyCalendar::claimable() const { return rewardCount() > 0 && progress().opens <= now(); }

int64_t DailyCalendar::opensAt() const { return progress().opens; }

int64_t DailyCalendar::secondsUntilOpen() const { return std::max<int64_t>(0, progress().opens - now()); }

std::string DailyCalendar::countdown() const {
  const int64_t s = secondsUntilOpen();
  // Hours are not wrapped at 24, as a local day can last 25 hours when the clocks change. 3,725
  // seconds give 01:02:05.
  return fmt::format("{:02}:{:02}:{:02}", s / 3600, s / 60 % 60, s % 60);
}

std::string DailyCalendar::countdownLabelText() const {
  if (claimable()) return readyText;
  std::string text = countdownFormat;
  const std::string time = countdown();
  // The search goes on behind the inserted time until each {0} is replaced. Plain text search
  // leaves other braces in the designer's text as they are, where a format call could throw.
  for (size_t at = text.find("{0}"); at != std::string::npos; at = text.find("{0}", at + time.size()))
    text.replace(at, 3, time);
  return text;
}

void DailyCalendar::setClaimHandler(ClaimHandler handler) {
  // Cleared before adding, so the new handler takes the old one's place; a null one leaves none,
  // and then claim() refuses and refresh() disables the button.
  onClaim_.clear();
  if (handler) onClaim_.add(std::move(handler));
}

void DailyCalendar::setClaimHandler(const Component& owner, ClaimHandler handler) {
  onClaim_.clear();
  if (handler) onClaim_.add(owner, std::move(handler));
}

bool DailyCalendar::claim() {
  if (!claimable()) return false;
  SF_FAIL_IF_V(onClaim_.empty(), false, "Daily calendar \"{}\": no claim handler is set; day {} stays open", prefsKey,
               currentDay());
  // The progress, the latest reading and whatever the handler writes (the prize): one commit.
  save::CommitGroup commit;
  // Day and opening time are stored before the handler runs, so a claim() from within it finds the
  // next day closed and returns false. With 7 days, index 6 gives day 7 and the index goes back to
  // 0.
  Progress p = progress();
  const int day = p.day + 1;
  p.day = day >= rewardCount() ? 0 : day;  // after the last day, day 1 again
  const int64_t at = now();
  p.opens = toInstant(localTimeAt(at).plusDays(1));
  store(p);
  storeSeen(at);
  refresh();
  onClaim_.raise(day);  // over a snapshot: the handler may set another
  return true;
}

void DailyCalendar::wireButton() {
  // Called from both onCreated() and onFirstActivated(); wired_ keeps the button from getting a
  // second listener.
  if (!claimButton || wired_) return;
  wired_ = claimButton;
  claimButton->onClick.add(*this, [this] { claim(); });  // ends with this calendar
}

void DailyCalendar::onCreated() { wireButton(); }

void DailyCalendar::onFirstActivated() {
  wireButton();  // a calendar made in code gets its button after it was created
  if (rewardCount() == 0) Log::errorf("Daily calendar \"{}\" has no rewards", prefsKey);
  // A later clock than the one kept is kept now: turning it back after this start opens nothing.
  if (const int64_t at = now(); at > storedSeen()) storeSeen(at);
  buildCards();
  refresh();
}

void DailyCalendar::onFrame() { refresh(); }


void DailyCalendar::buildCards() {
  if (!cardTemplate || !cards_.empty()) return;
  SceneObject* parent = cardParent ? cardParent.get() : &object();
  cardsParent_ = parent;
  const int perRow = cardsPerRow > 0 ? cardsPerRow : std::max(rewardCount(), 1);
  for (int i = 0; i < rewardCount(); ++i) {
    const Result<SceneObject*> placed = cardTemplate.instantiate(engine(), parent);
    SF_FAIL_IF(!placed, "Daily calendar \"{}\": the card of day {} cannot be placed: {}", prefsKey, i + 1,
               placed.error().message());
    SceneObject* card = *placed;
    // Column is the remainder, row the quotient. With 4 per row and the default start and steps,
    // day 6 (i = 5) lands in column 1 of row 1, at (220, -300).
    const Vec2 at = firstCardAt + cardStep * float(i % perRow) + rowStep * float(i / perRow);
    card->setLocalPosition({at.x, at.y, card->localPosition().z});
    // Set before fillCard(), so the game's card handler can already read it.
    if (CalendarCard* c = card->get<CalendarCard>()) c->day = i + 1;
    cards_.push_back({card, i + 1});
    fillCard(*card, i + 1);
  }
}

std::vector<DailyCalendar::Card> DailyCalendar::liveCards() const {
  std::vector<Card> out;
  const SceneObject* parent = cardsParent_;
  if (!parent) return out;
  for (const Card& c : cards_)
    if (c.object && c.object->parent() == parent) out.push_back(c);
  return out;
}

std::vector<SceneObject*> DailyCalendar::cards() const {
  std::vector<SceneObject*> out;
  for (const Card& c : liveCards()) out.push_back(c.object);
  return out;
}

void DailyCalendar::fillAllCards() {
  for (const Card& c : liveCards()) fillCard(*c.object, c.day);
}

void DailyCalendar::refresh() {
  const bool open = claimable();
  const int today = currentDay();
  if (claimButton) claimButton->interactable = open && !onClaim_.empty();
  if (countdownLabel) {
    std::string text = countdownLabelText();
    if (countdownLabel->text != text) countdownLabel->text = std::move(text);
  }
  for (const Card& card : liveCards()) {
    const CalendarCard* c = card.object->get<CalendarCard>();
    if (!c) continue;
    const int day = card.day;
    // Compared first so that setActive() runs only on a change, though this is called every frame.
    // After the last day's claim today is 1, so the claimed marks all go off.
    if (c->claimedMark && c->claimedMark->activeSelf() != (day < today)) c->claimedMark->setActive(day < today);
    // While the next day is still waiting, no card has the today mark.
    const bool isToday = open && day == today;
    if (c->todayMark && c->todayMark->activeSelf() != isToday) c->todayMark->setActive(isToday);
  }
}

}  // namespace sf
