/*
 * Pays out the login calendar's prizes and draws their day cards. On creation it hands the
 * calendar base two handlers, one that answers a claim and one that fills a card. A claim shows
 * the panel, asks for the reminder, sets the text and plays the sound, and then grants the prize,
 * as wallet cash or a preference flag depending on the day. Days count from 1, so a claim reads
 * the rewards list at day minus 1.
 */
#include "ads/daily_reward.h"

#include <fmt/format.h>

#include "ads/mobile_android_notification.h"
#include "platform/data/registry.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/services/preferences.h"
#include "platform/ui/widgets.h"
#include "state/inventory.h"
#include "state/sound_link.h"
#include "state/stats.h"

namespace sf {

SF_REGISTER_TYPE(DailyReward);

void DailyReward::describe(TypeBuilder<DailyReward>& t) {
  t.base<DailyCalendar>()
      .fields(SF_MEMBERS(rewards, panelReward, textReward, imageReward, imageReward2, _menu))
      .ops(SF_MEMBERS(OnClaimPrize));
}

namespace {
void setActive(SceneObject* o, bool on) {
  if (o) o->setActive(on);
}
void setActive(Component* c, bool on) {
  if (c) c->object().setActive(on);
}
}  // namespace

void DailyReward::onCreated() {
  DailyCalendar::onCreated();
  setClaimHandler([this](int day) { OnClaimPrize(day); });
  setCardHandler(&DailyReward::ShowCard);
}

void DailyReward::ShowCard(SceneObject& card, int day, const Reward& reward) {
  CalendarCard* c = card.get<CalendarCard>();
  if (!c) return;
  if (c->dayLabel) c->dayLabel->text = fmt::format("Day {}", day);
  if (c->amountLabel) {
    // An amount of 500 with the unit "Cash" reads "500 Cash", or "500" when the card hides names;
    // amount 0 shows the unit alone, which is then the prize's name.
    if (reward.reward >= 1)
      c->amountLabel->text = std::to_string(reward.reward) + (c->showRewardNames ? " " + reward.unit : "");
    else
      c->amountLabel->text = reward.unit;
  }
  if (reward.imageSetter) {
    setActive(c->picture, false);
    setActive(c->secondPicture, true);
  } else {
    setActive(c->picture, true);
  }
  if (c->picture) c->picture->sprite = reward.sprite;
}

std::string DailyReward::RewardText(const Reward& reward) {
  return reward.reward >= 1 ? fmt::format("You got {0} {1}!", reward.reward, reward.unit)
                            : fmt::format("You got {0}!", reward.unit);
}

void DailyReward::OnClaimPrize(int day) {
  // A day the list does not have would read past its end: nothing is shown or granted.
  SF_FAIL_IF(day < 1 || day > int(rewards.size()),
             "DailyReward: no prize for day {} (the list has {} days); nothing is granted", day, rewards.size());
  setActive(panelReward, true);
  const Reward& reward = rewards[size_t(day - 1)];
  setActive(imageReward, !reward.imageSetter);
  setActive(imageReward2, reward.imageSetter);
  if (imageReward) imageReward->sprite = reward.sprite;
  // Reminder, text and sound come before the payment, so the early exit for a missing wallet costs
  // only the cash.
  if (MobileAndroidNotification* reminder = MobileAndroidNotification::instance)
    reminder->Notification();
  else
    Log::error("DailyReward: no MobileAndroidNotification in the scene, so no reminder is scheduled");
  if (textReward) textReward->text = RewardText(reward);
  sound::reward();
  if (day >= 1 && day <= 5) {
    RewardWallet* menu = _menu;
    InventoryObject* wallet = menu ? menu->cashWallet() : nullptr;
    SF_FAIL_IF(!wallet, "DailyReward: no main menu wallet to pay day {}'s {} into", day, reward.reward);
    // The order matters: load, add, then save, so that what is saved includes the new cash.
    wallet->Load();
    bookWallet(engine(), wallet, Income::dailyReward, [&] { wallet->AddItem(menu->cashItem(), reward.reward); });
    wallet->Save();
  } else if (day == 6) {
    // Day 6 pays no cash: it sets a flag, and its amount never reaches the wallet.
    if (PreferenceStore* prefs = engine().service<PreferenceStore>()) prefs->setInt(kDaySixCharacterKey, 1);
  }
}

}  // namespace sf
