#pragma once
// The main menu's daily-reward panel: the platform's login calendar over the game's own prize
// record, the way a day card shows its prize, and what a claim does: the reward panel with the
// prize's picture and text, a reminder one day ahead, and the prize itself (cash into the wallet
// on days 1 to 5, the character with index 5 on day 6).
#include <string>

#include "platform/ui/daily_calendar.h"
#include "state/records/records.h"

namespace sf {

class Image;
class InventoryObject;
class Text;

// Where the cash of a prize goes: the main menu's cash item and wallet container. The main menu
// (frontend/) implements it, since ads/ may not include frontend/.
class RewardWallet {
 public:
  // What designers put behind a reference to one, for load errors.
  static constexpr const char* kTypeName = "MainMenu";
  virtual const Item& cashItem() const = 0;
  virtual InventoryObject* cashWallet() const = 0;

 protected:
  ~RewardWallet() = default;
};

// One day's prize.
struct Reward {
  SF_RECORD(Reward, unit, reward, sprite, imageSetter)
  std::string unit;          // the unit's name, or the prize's name when it has no amount
  int reward = 0;            // cash; 0 for a prize without an amount
  std::string sprite;        // picture
  bool imageSetter = false;  // show the second picture instead of `sprite`
};

class DailyReward : public DailyCalendarOf<Reward> {
  SF_COMPONENT(DailyReward)
 public:
  static void describe(TypeBuilder<Self>& t);

  // The preference key the day-6 prize sets to 1.
  static constexpr const char* kDaySixCharacterKey = "UnlockedCharacter5";

  Handle<SceneObject> panelReward;
  Handle<Text> textReward;
  Handle<Image> imageReward;
  Handle<Image> imageReward2;
  Handle<RewardWallet> _menu;

  void onCreated() override;

  // Called by the calendar once per claim with the 1-based day.
  void OnClaimPrize(int day);
  // Fills one day card with its day and prize.
  static void ShowCard(SceneObject& card, int day, const Reward& reward);
  // The reward panel's text for a prize.
  static std::string RewardText(const Reward& reward);
};

}  // namespace sf
