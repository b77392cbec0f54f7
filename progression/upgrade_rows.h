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
#include "progression/rewarded_video.h"
#include "state/records/records.h"
#include "state/stats.h"

namespace sf {

class Button;
class Text;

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

// Sets one stat's buy, video and max buttons and its price. At level 4 the row shows only its
// max button. A row the wallet affords gets an interactable buy button, and its video button
// is hidden when `hideVideoWhenAffordable`; one it does not afford offers the video when one
// is available, else a buy button that cannot be pressed.
void setRow(const Upgradeinfo& row, const Info& info, Stat stat, int wallet, bool hideVideoWhenAffordable,
            std::string_view who);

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
