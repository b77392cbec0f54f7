/*
 * Works the front end one look at a time: each look finds the topmost open panel, passes it to
 * that panel's handler and makes at most one press, after which a reaction pause holds back the
 * next look. What is left to do is kept in small records for the visit, the character browse and
 * the settings, each tied by handle to its panel object, so a new panel object starts a new
 * record. A slider drag spans several frames and takes precedence over looking. In play only the
 * home button matters, and the flag it leaves lets the next main menu count as a return.
 */
#include "autopilot/menu_pilot.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "autopilot/ad_watcher.h"
#include "platform/engine/engine.h"
#include "platform/engine/scene.h"
#include "platform/ui/daily_calendar.h"
#include "platform/ui/pointer.h"
#include "platform/ui/widgets.h"

namespace sf {

namespace {

constexpr double kGlance = 0.25;    // game seconds between looks at a screen with nothing to press
constexpr int kDragSteps = 6;       // frames a drag of the volume slider takes
constexpr float kLeastChange = 0.15f;  // of the slider's length: a smaller change is no change
constexpr double kNever = std::numeric_limits<double>::infinity();

std::string characterId(int i) { return "char" + std::to_string(i); }
std::string qualityId(int level) { return "q" + std::to_string(level); }

}  // namespace

const std::vector<std::string_view> MenuPilot::kButtonIds = {
    "playButton", "charactersButton", "dailyButton",  "settingsButton", "claimButton",   "dailyClose",
    "rewardOk",   "char0",            "buyButton",    "selectButton",   "selectionBack", "selectionPlay",
    "unlockYes",  "unlockNo",         "notEnoughOk",  "videoButton",    "exitNo",        "q1",
    "settingsClose", "homeButton"};
const std::vector<std::string_view> MenuPilot::kScreenIds = {
    "mainPanel",    "selection", "dailyPanel", "rewardPanel", "rewardText", "unlockPanel",    "notEnoughCash",
    "exitPanel",    "settings",  "volume",     "musicVolume", "q1Outline",   "loadingPanel", "selectionCoins",
    "priceText"};

// The seed is mixed with a constant of this class; Spender mixes in a different one, so the same
// seed given to both still yields separate draws.
MenuPilot::MenuPilot(Engine& engine, AdWatcher& ads, MenuPilotOptions options, uint64_t seed)
    : engine_(engine), ads_(ads), options_(options), rng_(seed ^ 0x3E9A5ull) {}

// Defined here because the header only forward-declares PointerDispatcher, and the unique_ptr in
// the drag record needs the complete type to delete it.
MenuPilot::~MenuPilot() = default;

std::string MenuPilot::describe() const { return "in the menus (" + doing_ + ")"; }

void MenuPilot::tell(const std::string& what) {
  if (onEvent_) onEvent_(what);
}

// Replaces the short glance interval that inMenus() has already set, so it must run after that
// assignment; tap() and dragStep() both do.
void MenuPilot::react() { nextLook_ = engine_.now() + rng_.range(options_.reactMin, options_.reactMax); }

SceneObject* MenuPilot::find(const Scene& scene, std::string_view id, bool shownOnly) {
  for (const auto& o : scene.objects()) {
    if (o->destroyed()) continue;
    const std::string& k = o->key();
    // For "volume", the key "settings.volume" matches because the character at 15 - 6 - 1 = 8 is
    // the dot. Requiring a longer key first keeps that index from wrapping below zero.
    const bool named = k == id || (k.size() > id.size() && k.ends_with(id) && k[k.size() - id.size() - 1] == '.');
    if (named && (!shownOnly || o->activeInHierarchy())) return o.get();
  }
  return nullptr;
}

SceneObject* MenuPilot::shown(std::string_view id) const {
  return engine_.scene() ? find(*engine_.scene(), id, true) : nullptr;
}

Button* MenuPilot::button(std::string_view id) const {
  SceneObject* o = shown(id);
  Button* b = o ? o->get<Button>() : nullptr;
  return b && b->isInteractable() ? b : nullptr;
}

// False means nothing was pressed and no reaction pause was set, so the next glance may try again.
// Callers change their own state only on true.
bool MenuPilot::tap(Button* b) {
  if (!b || !ads_.press(*b)) return false;
  react();
  return true;
}

bool MenuPilot::tap(std::string_view id) { return tap(button(id)); }

// A whole number as a label shows it ("1,250" and "1250" alike); none when it shows none.
std::optional<int> MenuPilot::number(std::string_view id) const {
  SceneObject* o = shown(id);
  const Text* t = o ? o->get<Text>() : nullptr;
  if (!t) return std::nullopt;
  std::string digits;
  // Everything but digits and a leading minus is dropped, so a label with two numbers would run
  // them together: "3 of 10" reads as 310.
  for (char c : t->text)
    if ((c >= '0' && c <= '9') || (c == '-' && digits.empty())) digits += c;
  int v = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
  // An empty string, a lone minus or a number too large for int all end here as "none", which
  // callers treat differently from zero.
  if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return v;
}

// Unlike number(), this also reads hidden objects, so a name can still be told after its panel
// closes. Without a text it falls back to the id itself.
std::string MenuPilot::label(std::string_view id) const {
  const SceneObject* o = engine_.scene() ? find(*engine_.scene(), id) : nullptr;
  const Text* t = o ? o->get<Text>() : nullptr;
  return t ? t->text : std::string(id);
}

void MenuPilot::inMenus() {
  // A drag in progress comes before the time check, because it has to move on every frame until
  // the pointer is released.
  if (drag_.hand) {
    dragStep();
    return;
  }
  if (engine_.now() < nextLook_) return;
  nextLook_ = engine_.now() + kGlance;
  // Panels over panels: the one on top is answered first.
  if (shown("loadingPanel")) {
    doing_ = "loading";
    return;
  }
  if (shown("exitPanel")) {
    doing_ = "staying in the game";
    tap("exitNo");  // never its "Yes"
    return;
  }
  if (shown("rewardPanel")) {
    tap("rewardOk");
    return;
  }
  if (shown("notEnoughCash")) {
    // The browse stays decided, so with the purchase dropped characters() goes straight on to
    // leaving instead of choosing again.
    browse_.buying = -1;
    tap("notEnoughOk");
    return;
  }
  if (shown("unlockPanel")) {
    Browse& b = browse_;
    // Yes is pressed only for the character chosen and on display, and only once. If the panel
    // turns up again after that, the code below answers No and drops the purchase, which ends the
    // loop.
    if (b.buying >= 0 && b.buying == b.shown && !b.triedBuy) {
      // Read before the press, since the outcome is examined in this same look and the label may
      // show the new balance by then.
      const std::optional<int> before = number("selectionCoins");
      if (!tap("unlockYes")) return;
      b.triedBuy = true;
      // Bought: the buy button gives way to the select button.
      if (!shown("buyButton")) {
        b.bought = true;
        wearing_ = b.buying;
        ++counts_.skinsBought;
        tell(fmt::format("bought {} for {} (cash {} -> {})", label(characterId(b.buying)),
                         b.price[size_t(b.buying)].value_or(0), before.value_or(0), number("selectionCoins").value_or(0)));
        // An empty price is how characters() recognises an owned character, so this lets it keep
        // the new one on when leaving.
        b.price[size_t(b.buying)].reset();  // owned now
      }
      return;
    }
    b.buying = -1;
    tap("unlockNo");
    return;
  }
  if (SceneObject* p = shown("settings")) return settings(*p);
  if (SceneObject* p = shown("dailyPanel")) return daily(*p);
  if (SceneObject* p = shown("selection")) return characters(*p);
  if (SceneObject* p = shown("mainPanel")) return mainMenu(*p);
  doing_ = "waiting for the menu";
}

void MenuPilot::mainMenu(SceneObject& menu) {
  // The same menu object coming back from a panel continues the same visit. Only a different
  // object draws new errands, otherwise closing the daily panel would start the round again.
  if (visit_.menu.get() != &menu) {
    visit_ = {};
    visit_.menu = &menu;
    visit_.daily = true;  // a look at the calendar every time
    visit_.characters = rng_.unit() < options_.charactersChance;
    visit_.settings = rng_.unit() < options_.settingsChance;
    ++counts_.visits;
    if (wentHome_) {
      wentHome_ = false;
      ++counts_.returns;
      tell(fmt::format("back in the menu (visit {})", counts_.visits));
    }
  }
  doing_ = "in the main menu";
  // An errand whose button is not there is skipped rather than waited for.
  auto errand = [&](bool& todo, std::string_view id) {
    if (!todo) return false;
    Button* b = button(id);
    if (!b) {
      todo = false;
      return false;
    }
    if (tap(b)) todo = false;
    return true;
  };
  if (errand(visit_.daily, "dailyButton")) return;
  // Cleared here as well as in characters(), because the selection may reuse its panel object, and
  // the handle comparison there would then keep the last browse.
  if (visit_.characters && button("charactersButton")) browse_ = {};
  if (errand(visit_.characters, "charactersButton")) return;
  if (visit_.settings && button("settingsButton")) setting_ = {};
  if (errand(visit_.settings, "settingsButton")) return;
  if (tap("playButton")) {
    ++counts_.plays;
    doing_ = "starting play";
  }
}

void MenuPilot::daily(SceneObject& panel) {
  doing_ = "at the daily reward";
  // The claim button can be pressed only while a day is open.
  if (Button* claim = button("claimButton"); claim && !visit_.claimTried) {
    const DailyCalendar* calendar = panel.get<DailyCalendar>();
    // The day is taken before the press, since claiming may move the calendar on.
    const int day = calendar ? calendar->currentDay() : 0;
    if (!tap(claim)) return;
    visit_.claimTried = true;
    counts_.days.push_back(day);
    const std::string said = shown("rewardText") ? label("rewardText") : "";
    tell(fmt::format("claimed day {} of the daily reward{}", day, said.empty() ? "" : ": " + said));
    return;
  }
  tap("dailyClose");
}

// Moves through stages, one press per look: show each character in turn, decide, buy, put the worn
// character back on display, leave. Each stage is skipped once its flag or index says it is
// finished.
void MenuPilot::characters(SceneObject& panel) {
  doing_ = "looking at the characters";
  Browse& b = browse_;
  if (b.panel.get() != &panel) {
    b = {};
    b.panel = &panel;
    while (b.count < kMaxCharacters && shown(characterId(b.count))) ++b.count;
  }
  // What the last character pressed showed: a price to pay, or none when it is owned.
  if (b.shown >= 0 && !b.looked[size_t(b.shown)]) {
    // The price is read one look after the press that showed the character, and only once.
    b.looked[size_t(b.shown)] = true;
    // A price that cannot be read becomes the largest int: the character still counts as locked
    // but is not affordable, whereas an empty price would make it look owned.
    if (shown("buyButton")) b.price[size_t(b.shown)] = number("priceText").value_or(std::numeric_limits<int>::max());
  }
  auto show = [&](int i) {
    if (tap(characterId(i))) b.shown = i;
  };
  if (b.next < b.count) {
    show(b.next);
    // The index advances only if the press went through, so a refused character is tried again.
    if (b.shown == b.next) ++b.next;
    return;
  }
  if (!b.decided) {
    const std::optional<int> cash = number("selectionCoins");
    int best = -1;
    // With cash 400 and prices none, 500 and 300, the owned first is skipped, the second costs too
    // much and the third is chosen. Equal prices keep the earlier one; unreadable cash chooses
    // nothing.
    for (int i = 0; i < b.count; ++i) {
      const std::optional<int>& p = b.price[size_t(i)];
      if (p && cash && *p <= *cash && (best < 0 || *p < *b.price[size_t(best)])) best = i;
    }
    if (best >= 0) {
      b.decided = true;
      b.buying = best;
    } else if (!b.video && button("videoButton") && rng_.unit() < options_.videoChance) {
      // Then it decides again, with what the video brought.
      b.video = true;
      if (tap("videoButton")) {
        ++counts_.videos;
        tell("asked for the +200 video");
      }
      return;
    } else {
      b.decided = true;
    }
  }
  if (b.buying >= 0 && !b.bought) {
    // The buy button concerns the character on display, so the chosen one must be shown again
    // first; the browse ended on the last.
    if (b.shown != b.buying) return show(b.buying);
    if (shown("buyButton")) {
      tap("buyButton");  // the confirmation (or "not enough cash") comes next
      return;
    }
    b.buying = -1;
  }
  // Leaving in the character it wears.
  const int wear = wearing_ < b.count && !b.price[size_t(wearing_)] ? wearing_ : 0;
  // A worn index past the count, or one that still has a price, has already fallen back to 0, so a
  // locked character is not what it leaves in.
  if (b.count > 0 && b.shown != wear) return show(wear);
  if (rng_.unit() < options_.straightToPlay && button("selectionPlay")) {
    if (tap("selectionPlay")) {
      ++counts_.plays;
      doing_ = "starting play";
    }
    return;
  }
  tap(b.bought || rng_.unit() < 0.5f ? "selectButton" : "selectionBack");
}

void MenuPilot::settings(SceneObject& panel) {
  doing_ = "in the settings";
  if (setting_.panel.get() != &panel) setting_ = {&panel, false};
  if (setting_.done) {
    tap("settingsClose");
    return;
  }
  // Set before the attempt, so a change that cannot be made also uses up the visit and the next
  // look closes the panel.
  setting_.done = true;  // one change a visit
  if (rng_.unit() < options_.volumeShare) {
    // The count rises only when a drag starts: even counts take the main volume, odd ones the
    // music, or the main volume again if no music slider is shown.
    const bool music = slidersMoved_ % 2 == 1 && shown("musicVolume");
    SceneObject* v = shown(music ? "musicVolume" : "volume");
    if (Slider* s = v ? v->get<Slider>() : nullptr; s && s->isInteractable() && startDrag(*s, music ? "music" : "volume")) {
      ++slidersMoved_;
      return;
    }
  }
  // Another quality than the highlighted one.
  std::vector<int> others;
  // Levels are taken to run from 1 without gaps, so the first one not shown ends the search. A
  // visible outline marks the current level, which is left out.
  for (int level = 1; level < 10 && shown(qualityId(level)); ++level)
    if (button(qualityId(level)) && !shown(qualityId(level) + "Outline")) others.push_back(level);
  if (others.empty()) return;
  const int level = others[rng_.index(others.size())];
  if (tap(qualityId(level))) {
    ++counts_.settingsChanged;
    tell("set the quality to " + label(qualityId(level)));
  }
}

bool MenuPilot::startDrag(Slider& slider, const char* what) {
  const RectTransform* rt = slider.object().get<RectTransform>();
  if (!rt) return false;
  const Rect r = rt->screenRect();
  const float now = slider.normalizedValue();
  float target = now;
  for (int tries = 0; tries < 8 && std::abs(target - now) < kLeastChange; ++tries) target = rng_.range(0.2f, 1.f);
  // Used when eight draws all fell too near. Either value is at least 0.3 from the present one:
  // 0.7 goes to 0.3, and 0.5 goes to 0.9.
  if (std::abs(target - now) < kLeastChange) target = now > 0.6f ? 0.3f : 0.9f;
  const float y = (r.min.y + r.max.y) * 0.5f;
  // Positions run left to right across the slider: with a left edge at 100 and a width of 400,
  // 0.25 is x = 200 and 0.75 is x = 400.
  const Vec2 from{r.min.x + r.size().x * now, y}, to{r.min.x + r.size().x * target, y};
  // Both ends are checked before the press, because dragStep() carries on to the release without
  // asking again.
  if (!ads_.reachesGame(from) || !ads_.reachesGame(to)) return false;
  auto hand = std::make_unique<PointerDispatcher>(engine_);
  const SceneObject* hit = hand->hitTest(from);
  // The press goes to whatever lies on top, so the drag starts only if that is the slider or
  // something inside it.
  if (!hit || !(hit == &slider.object() || slider.object().isAncestorOf(hit))) return false;
  hand->press(from);
  drag_ = {std::move(hand), &slider, from, to, 0, what};
  return true;
}

void MenuPilot::dragStep() {
  ++drag_.step;
  const Vec2 at = drag_.from + (drag_.to - drag_.from) * (float(drag_.step) / float(kDragSteps));
  // Steps 1 to 5 move and step 6 releases exactly at the end point. If the slider is destroyed
  // meanwhile, the pointer is released at once and no change is counted.
  if (drag_.slider && drag_.step < kDragSteps) {
    drag_.hand->move(at);
    return;
  }
  drag_.hand->release(at);
  if (Slider* s = drag_.slider) {
    ++counts_.settingsChanged;
    tell(fmt::format("set the {} to {:.2f}", drag_.what, s->value));
  }
  drag_ = {};
  react();
}

void MenuPilot::inPlay(SceneObject& player) {
  // A different player object means a new play, which draws its own time to go home.
  if (playing_.get() != &player) {
    playing_ = &player;
    doing_ = "playing";
    homeAt_ = options_.homeAfterMax > 0
                  ? engine_.now() + double(rng_.range(float(options_.homeAfterMin), float(options_.homeAfterMax)))
                  : kNever;
  }
  if (engine_.now() < homeAt_) return;
  homeAt_ = engine_.now() + 1;  // covered or not there: another look in a second
  if (tap("homeButton")) {
    // No second press during this play; only the next player object sets a new time.
    homeAt_ = kNever;
    wentHome_ = true;
    tell("home to the menu");
  }
}

}  // namespace sf
