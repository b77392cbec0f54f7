/*
 * Looks over the engine's objects for progression values outside their range and adds one line of
 * text to the caller's list for each broken rule, changing nothing in the objects. It registers
 * itself as an invariant rule during static initialization. Level checks for stations, player
 * upgrades, workers and players share the small templates at the top, while paid-in cash, carried
 * goods and tutorial progress are compared in place.
 */
#include "progression/progress_rules.h"

#include <fmt/format.h>

#include <algorithm>

#include "carriers/player.h"
#include "carriers/worker.h"
#include "checkout/invariants.h"
#include "platform/engine/engine.h"
#include "progression/onner_objects.h"
#include "progression/player_upgrade_manager.h"
#include "progression/tutorial_manager.h"
#include "progression/upgrade_manager.h"
#include "state/inventory.h"

namespace sf {

namespace {

// Exists for its initializer: the comma expression registers the check, then yields true.
const bool joined = (addInvariantRules(&checkProgressRules), true);

// A level index: within 0..4 and, when the owner has a table, within it. The owner's name is
// only worked out for a broken rule: the check runs after every frame.
template <class Who>
void level(std::vector<std::string>& out, const Who& who, const char* what, int l, size_t table) {
  // A table of 3 entries gives a top of 2, one of 7 is held to kMaxLevel, and an empty one leaves
  // kMaxLevel alone as the limit.
  const int top = table > 0 ? std::min(upgrades::kMaxLevel, int(table) - 1) : upgrades::kMaxLevel;
  if (l < 0 || l > top) out.push_back(fmt::format("{}: {} level {} outside 0..{}", who(), what, l, top));
}

std::string kindName(StackTpye kind) {
  for (const auto& [name, value] : enumValues<StackTpye>().values)
    if (value == static_cast<std::int64_t>(kind)) return name;
  // A value without a name is reported as its number, so a corrupt kind still shows in the
  // message.
  return std::to_string(static_cast<int>(kind));
}

// A record has no level table of its own, so 0 is passed and only kMaxLevel limits it. An entry
// without a record is skipped.
template <class Who>
void levels(std::vector<std::string>& out, const Who& who, const Info* info) {
  if (!info) return;
  level(out, who, "speed", info->currentSpeedLevel, 0);
  level(out, who, "capacity", info->currentCapacityLevel, 0);
}

}  // namespace

void checkProgressRules(const Engine& engine, std::vector<std::string>& out) {
  (void)joined;
  engine.forEachOfType<OnnerObjects>([&](const OnnerObjects& pad) {
    // The container is loaded on the pad's first activation, so an earlier amount would mean
    // nothing.
    if (!pad.started() || !pad.cashInventory) return;
    const int paid = pad.cashInventory->firstAmount();
    // An amount equal to the price is valid. At a price of 100 and steps of 10 from 0, the tenth
    // step reaches 100 and the eleventh books nothing.
    if (paid < 0 || paid > pad.price)
      out.push_back(fmt::format("pad {}: {} paid in, outside 0..{}", pad.object().name, paid, pad.price));
  });
  engine.forEachOfType<UpgradeManager>([&](const UpgradeManager& st) {
    for (size_t i = 0; i < st.workers.size(); ++i)
      levels(out, [&] { return fmt::format("station {} entry {}", st.object().name, i); }, st.workers[i].info.get());
  });
  engine.forEachOfType<PlayerUpgradeManager>([&](const PlayerUpgradeManager& pm) {
    for (size_t i = 0; i < pm.player.size(); ++i)
      levels(out, [&] { return fmt::format("player upgrades {} entry {}", pm.object().name, i); },
             pm.player[i].info.get());
  });
  engine.forEachOfType<Worker>([&](const Worker& w) {
    if (!w.started()) return;
    auto who = [&] { return "worker " + w.object().name; };
    level(out, who, "speed", w.currentSpeed, w.speedLevels.size());
    level(out, who, "capacity", w.currentCapacityLevel, w.CapacityLevels.size());
    if (w.pickedCapcity < 0 || w.pickedCapcity > w.currentCapacity)
      out.push_back(fmt::format("{}: carries {}, outside 0..{}", who(), w.pickedCapcity, w.currentCapacity));
    // The kind counts only while something is carried; an empty-handed worker may hold any value
    // there.
    if (w.pickedCapcity > 0 && w.pickedObjType != w.workerType)
      out.push_back(fmt::format("{}: carries {} {} but stocks {}", who(), w.pickedCapcity, kindName(w.pickedObjType),
                                kindName(w.workerType)));
  });
  engine.forEachOfType<Player>([&](const Player& p) {
    if (!p.started()) return;
    auto who = [&] { return "player " + p.object().name; };
    level(out, who, "speed", p.currentSpeed, p.speedLevels.size());
    level(out, who, "capacity", p.currentCapacityNo, p.capacityLevels.size());
  });
  engine.forEachOfType<TutorialManager>([&](const TutorialManager& t) {
    const int count = int(t.tutorials.size());
    // Unlike a level, this may equal the count: with 5 tasks, 5 is accepted although the last
    // index is 4.
    if (t.currentTutroialno < 0 || t.currentTutroialno > count)
      out.push_back(fmt::format("tutorial {}: task {} outside 0..{}", t.object().name, t.currentTutroialno, count));
  });
}

}  // namespace sf
