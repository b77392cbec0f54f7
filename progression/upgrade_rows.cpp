/*
 * Turns an entry's levels, prices and the wallet into what its upgrade row shows, and takes the
 * payment for a next level. The shown price and the charged one both come from nextPrice, so they
 * agree while the record stays the same. Paying leaves the level alone: the caller raises it and
 * sets the row again. Restoring writes only to the records, so rows drawn before it show the old
 * levels until they are set again.
 */
#include "progression/upgrade_rows.h"

#include <fmt/format.h>

#include <optional>

#include "platform/data/registry.h"
#include "platform/engine/log.h"
#include "platform/ui/widgets.h"
#include "progression/rewarded_video.h"
#include "state/game_manager.h"
#include "state/saving.h"

namespace sf {

SF_REGISTER_TYPE(Upgradeinfo);

void Upgradeinfo::describe(TypeBuilder<Upgradeinfo>& t) {
  t.fields(SF_MEMBERS(unlockPanel, unlockBtn, speedBtn, speedPrice, speedAdBtn, speedMaxbtn, innerSpeedSlider,
                      capcityBtn, capcityPrice, capacityAdBtn, capacityMaxbtn, innerCapacitySlider, displayName,
                      speedLevelText, speedChangeText, capacityLevelText, capacityChangeText, priceColor,
                      shortPriceColor, unlockColor, shortUnlockColor));
}

}  // namespace sf

namespace sf::upgrades {
namespace {

// A row may leave widgets unset: these helpers skip a null one, so callers pass handles unchecked.
void show(SceneObject* o, bool on) {
  if (o) o->setActive(on);
}
void show(Button* b, bool on) {
  if (b) b->object().setActive(on);
}
void interactable(Button* b, bool on) {
  if (b) b->interactable = on;
}

// Only switches pips on: at level 2 the first two light up and the rest keep the state they had. A
// list shorter than the level ends the loop early.
void showPips(const std::vector<Handle<SceneObject>>& pips, int level) {
  for (size_t i = 0; i < pips.size() && int(i) < level; ++i) show(pips[i], true);
}

const char* statName(Stat stat) { return stat == Stat::speed ? "speed" : "capacity"; }

}  // namespace

int& level(Info& info, Stat stat) { return stat == Stat::speed ? info.currentSpeedLevel : info.currentCapacityLevel; }

// The current level is the index of the price that leads out of it: entry 0 buys level 1, entry 3
// buys level 4. Callers test for a negative result, since 0 is a valid price.
int nextPrice(const Info& info, Stat stat, std::string_view who) {
  const Array<std::int32_t>& prices = stat == Stat::speed ? info.priceSpeed : info.CurrentCapacityPrice;
  const int l = stat == Stat::speed ? info.currentSpeedLevel : info.currentCapacityLevel;
  SF_FAIL_IF_V(!prices || l < 0 || size_t(l) >= prices->size(), -1,
               "{}: no {} price for level {}", who, statName(stat), l);
  return (*prices)[size_t(l)];
}

void showUnlocked(const Upgradeinfo& row, const Info& info) {
  show(row.unlockPanel, true);
  showPips(row.innerCapacitySlider, info.currentCapacityLevel);
  showPips(row.innerSpeedSlider, info.currentSpeedLevel);
}

void setRow(const Upgradeinfo& row, const Info& info, Stat stat, int wallet, bool hideVideoWhenAffordable,
            std::string_view who, std::string_view change) {
  const bool speed = stat == Stat::speed;
  Button* buy = speed ? row.speedBtn : row.capcityBtn;
  Button* video = speed ? row.speedAdBtn : row.capacityAdBtn;
  Button* max = speed ? row.speedMaxbtn : row.capacityMaxbtn;
  Text* label = speed ? row.speedPrice : row.capcityPrice;
  const int l = speed ? info.currentSpeedLevel : info.currentCapacityLevel;
  if (Text* t = speed ? row.speedLevelText : row.capacityLevelText) t->text = fmt::format("{}/{}", l, kMaxLevel);
  if (Text* t = speed ? row.speedChangeText : row.capacityChangeText) t->text = change;
  // The price stands beside its button, so it still says what the level costs while the video
  // takes the button's turn; the max button has no price.
  if (label) label->object().setActive(l < kMaxLevel);
  // Has to come before the price lookup: a table of four prices has no entry for level 4, so a
  // finished stat would be logged as an error at each refresh.
  if (l >= kMaxLevel) {
    show(buy, false);
    show(video, false);
    show(max, true);
    return;
  }
  const int price = nextPrice(info, stat, who);
  if (price < 0) {  // nothing to sell at a price nobody set
    show(buy, false);
    show(video, false);
    if (label) label->object().setActive(false);
    return;
  }
  if (label) {
    label->text = std::to_string(price);
    label->color = wallet >= price ? row.priceColor : row.shortPriceColor;
  }
  if (wallet >= price) {
    show(buy, true);
    interactable(buy, true);
    // Without the flag the video button keeps whatever state it had; it is not switched on here.
    if (hideVideoWhenAffordable) show(video, false);
  } else if (rewardedAvailable()) {
    show(buy, false);
    interactable(buy, false);
    show(video, true);
  } else {
    show(buy, true);
    interactable(buy, false);
    show(video, false);
  }
}

namespace {

// A unit that starts with "%" goes with each number ("100% → 115%"), any other after both.
template <class T>
std::string changeOf(const std::vector<T>& table, int level, std::string_view unit, auto shown) {
  if (level < 0 || size_t(level) >= table.size()) return "";
  const bool glued = !unit.empty() && unit.front() == '%';
  auto value = [&](size_t i) { return glued ? shown(table[i]) + std::string(unit) : shown(table[i]); };
  const std::string after = glued || unit.empty() ? "" : " " + std::string(unit);
  // The second test keeps the read of the next value inside the table: with three entries, level 2
  // gives its own value alone, though it is below the top level.
  if (level >= kMaxLevel || size_t(level) + 1 >= table.size()) return value(size_t(level)) + after;
  return value(size_t(level)) + " \u2192 " + value(size_t(level) + 1) + after;
}

}  // namespace

std::string levelChange(const std::vector<float>& table, int level, int decimals, std::string_view unit, float times) {
  // Negative decimals are raised to 0, because fmt throws on a negative precision.
  return changeOf(table, level, unit,
                  [=](float v) { return fmt::format("{:.{}f}", double(v) * double(times), std::max(decimals, 0)); });
}

std::string levelChange(const std::vector<std::int32_t>& table, int level, std::string_view unit) {
  return changeOf(table, level, unit, [](std::int32_t v) { return std::to_string(v); });
}

void showUnlock(const Upgradeinfo& row, int price, int wallet) {
  Button* unlock = row.unlockBtn;
  if (!unlock) return;
  unlock->object().setActive(true);
  const bool pays = wallet >= price;
  if (Image* look = unlock->object().get<Image>()) look->color = pays ? row.unlockColor : row.shortUnlockColor;
  // The price label is found by position, as the button's first child; with another child in front
  // of it the price is not written.
  const auto& kids = unlock->object().children();
  if (Text* label = kids.empty() ? nullptr : kids.front()->get<Text>()) {
    label->text = std::to_string(price);
    label->color = pays ? row.priceColor : row.shortPriceColor;
  }
}

void onClick(Button* button, const Component& owner, std::function<void()> fn) {
  if (button) button->onClick.add(owner, std::move(fn));
}

// Every refusal comes before the spending, so false means the wallet is untouched. With prices 100
// and 200 at level 1, a wallet of 150 is refused and one of exactly 200 pays.
bool payForNext(const Info& info, Stat stat, Spending as, std::string_view who) {
  const int l = stat == Stat::speed ? info.currentSpeedLevel : info.currentCapacityLevel;
  if (l >= kMaxLevel) {
    Log::infof("{}: {} is at the top level already", who, statName(stat));
    return false;
  }
  const int price = nextPrice(info, stat, who);
  GameManager* gm = GameManager::instance;
  if (price < 0 || !gm) return false;
  if (gm->playerCoins < price) {
    Log::infof("{}: {} cash for a {} level costing {}", who, gm->playerCoins, statName(stat), price);
    return false;
  }
  gm->spendCash(price, as);
  return true;
}

void restoreLevels(const std::vector<Ref<Info>>& entries, const std::string& savePath, std::string_view who) {
  std::optional<SavingInfo> saved = saving::load<SavingInfo>(savePath);
  if (!saved || !saved->info) return;
  const std::vector<Ref<Info>>& file = *saved->info;
  // Entries are matched by position, so reordering a station's list gives saved levels to other
  // entries. With five entries and three in the file, the last two keep what they had.
  for (size_t i = 0; i < entries.size() && i < file.size(); ++i) {
    if (!entries[i] || !file[i]) continue;
    Info& mine = *entries[i];
    const Info& theirs = *file[i];
    mine.isAvailaible = theirs.isAvailaible;
    for (Stat stat : {Stat::speed, Stat::capacity}) {
      const int l = stat == Stat::speed ? theirs.currentSpeedLevel : theirs.currentCapacityLevel;
      if (l < 0 || l > kMaxLevel) {
        Log::errorf("{}: saved {} level {} of entry {} is outside 0..{}; kept {}", who, statName(stat), l, i, kMaxLevel,
                    level(mine, stat));
        // Skips this stat only; the entry's other stat is still restored.
        continue;
      }
      level(mine, stat) = l;
    }
  }
}

}  // namespace sf::upgrades
