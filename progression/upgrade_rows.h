#pragma once
// What the staff stations and the player upgrades share: the widgets of one entry's row, the
// rule that sets a stat's buttons from its level and the wallet, and restoring levels from a
// station's file.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/engine/log.h"
#include "platform/engine/object.h"
#include "platform/ui/widgets.h"
#include "progression/rewarded_video.h"
#include "state/records/records.h"
#include "state/stats.h"

namespace sf {

// The widgets of one row of an upgrade list.
class Upgradeinfo : public Component {
  SF_COMPONENT(Upgradeinfo)
 public:
  static void describe(TypeBuilder<Self>& t);

  Handle<SceneObject> unlockPanel;
  Handle<Button> unlockBtn;
  Handle<Button> speedBtn;
  Handle<Text> speedPrice;
  Handle<Button> speedAdBtn;
  Handle<Button> speedMaxbtn;
  std::vector<Handle<SceneObject>> innerSpeedSlider;
  Handle<Button> capcityBtn;
  Handle<Text> capcityPrice;
  Handle<Button> capacityAdBtn;
  Handle<Button> capacityMaxbtn;
  std::vector<Handle<SceneObject>> innerCapacitySlider;
  std::string displayName;  // what the row's title calls its entry ("Toys worker"), for the balance report
  // What each stat's line says besides its pips: its level ("2/4") and what the next level
  // changes ("2.6 → 3.0 m/s"; at the top level, what it is).
  Handle<Text> speedLevelText;
  Handle<Text> speedChangeText;
  Handle<Text> capacityLevelText;
  Handle<Text> capacityChangeText;
  Colour priceColor{1.f, 1.f, 1.f, 1.f};          // a price the wallet pays
  Colour shortPriceColor{0.6f, 0.62f, 0.68f, 1.f};  // one it does not
  // The unlock button's look as the wallet pays its price or not (it takes the press either
  // way: a short wallet's press only clicks).
  Colour unlockColor{0.25f, 0.55f, 0.3f, 1.f};
  Colour shortUnlockColor{0.34f, 0.36f, 0.42f, 1.f};
};

namespace upgrades {

// Levels run from 0 to this.
inline constexpr int kMaxLevel = 4;

enum class Stat { speed, capacity };

// The price of the next level of a stat, or -1 (logged) when the table has no entry for it.
int nextPrice(const Info& info, Stat stat, std::string_view who);
int& level(Info& info, Stat stat);

// Shows the upgrade controls of an unlocked entry and its level pips.
void showUnlocked(const Upgradeinfo& row, const Info& info);

// Sets one stat's buy, video and max buttons, its price, its level and what the next level
// changes (`change`). At level 4 the row shows only its max button. A row the wallet affords
// gets an interactable buy button, and its video button is hidden when
// `hideVideoWhenAffordable`; one it does not afford offers the video when one is available,
// else a buy button that cannot be pressed; its price is shown in the short colour either way.
void setRow(const Upgradeinfo& row, const Info& info, Stat stat, int wallet, bool hideVideoWhenAffordable,
            std::string_view who, std::string_view change);

// Shows the unlock button of a locked entry with its price, dressed as the wallet pays it or not.
void showUnlock(const Upgradeinfo& row, int price, int wallet);

// What the next level of a stat changes, from the table of what each level gives:
// "2.6 → 3.0 m/s" below the top level, "3.8 m/s" at it; "" when the table has no entry for
// the level. `decimals` of the values, times `times`, are shown; a unit that starts with "%"
// follows each value ("100% → 115%").
std::string levelChange(const std::vector<float>& table, int level, int decimals, std::string_view unit,
                        float times = 1.f);
std::string levelChange(const std::vector<std::int32_t>& table, int level, std::string_view unit);

// Adds a click handler that ends with `owner`.
void onClick(Button* button, const Component& owner, std::function<void()> fn);

// The four upgrade buttons of entry i's row, to the list's operations for that entry.
template <class List>
void attachButtons(List& list, const Upgradeinfo& row, int i) {
  onClick(row.capcityBtn, list, [&list, i] { list.UpgradeCapacity(i); });
  onClick(row.speedBtn, list, [&list, i] { list.UpgradeSpeed(i); });
  onClick(row.speedAdBtn, list, [&list, i] { list.RewardShowSpeed(i); });
  onClick(row.capacityAdBtn, list, [&list, i] { list.RewardShowCapacity(i); });
}

// Marks a video pending for one stat of entry i, before asking for it: a video closed early
// must leave no other stat free.
template <class List>
void askForVideo(List& list, int i, Stat stat) {
  list.speedReward = stat == Stat::speed;
  list.capacityReward = stat == Stat::capacity;
  list.workerNoForReward = i;
  showRewarded();
}

// Entry i of a list of entries (a station's staff, the player's list), its record made when the
// designer gave none: such an entry starts locked at level 0. Null (logged) for an index outside
// the list; `who` names the list, `what` the operation that asked.
template <class Entry>
Entry* entryAt(std::vector<Entry>& list, int i, std::string_view who, const char* what) {
  SF_FAIL_IF_V(i < 0 || size_t(i) >= list.size(), nullptr, "{}: {}: no entry {} ({} entries)", who, what, i,
               list.size());
  Entry& e = list[size_t(i)];
  if (!e.info) {
    Log::errorf("{}: entry {} has no record; it starts locked at level 0", who, i);
    e.info = std::make_shared<Info>();
  }
  return &e;
}

// Takes the next level's price from the wallet; false (logged) when the level is the top one,
// has no price, or costs more than the wallet holds. A bought level always costs its price,
// booked as `as`.
bool payForNext(const Info& info, Stat stat, Spending as, std::string_view who);

// Takes back each entry's availability and levels from the file, as far as it goes. The
// designer's prices stay; a level outside 0..4 is refused with an error line.
void restoreLevels(const std::vector<Ref<Info>>& entries, const std::string& savePath, std::string_view who);

}  // namespace upgrades
}  // namespace sf
