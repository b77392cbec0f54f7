/*
 * Puts a next-day reminder into the local notification service and logs what that service delivers
 * while the game runs. Start-up registers the channel first, because reminders are sent under its
 * id, and then subscribes the logger. Without a service, start-up and each reminder log an error
 * and the game carries on. Both onDestroyed and the destructor end in leave, which gives up the
 * subscription and the static instance.
 */
#include "ads/mobile_android_notification.h"

#include "platform/data/registry.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/notify/notifications.h"
#include "platform/services/clock.h"

namespace sf {

SF_REGISTER_TYPE(MobileAndroidNotification);

void MobileAndroidNotification::describe(TypeBuilder<MobileAndroidNotification>& t) { t.ops(SF_MEMBERS(Notification)); }

MobileAndroidNotification* MobileAndroidNotification::instance = nullptr;

NotificationChannel MobileAndroidNotification::channel() {
  NotificationChannel c;
  c.id = kChannelId;
  c.name = "Default Channel";
  c.description = "Generic notifications";
  c.importance = Importance::normal;
  c.canBypassDnd = false;
  c.canShowBadge = false;
  c.enableLights = false;
  c.enableVibration = false;
  c.vibrationPattern.clear();
  c.lockScreenVisibility = LockScreenVisibility::privateContent;
  return c;
}

MobileAndroidNotification::~MobileAndroidNotification() { leave(); }

void MobileAndroidNotification::onCreated() { instance = this; }

void MobileAndroidNotification::onFirstActivated() {
  LocalNotifications* service = engine().service<LocalNotifications>();
  if (!service) {
    Log::error("MobileAndroidNotification: this run has no notification service, so no reminders are sent");
    return;
  }
  service->registerChannel(channel());
  subscribedTo_ = service;
  subscription_ = service->subscribe([](const ReceivedNotification& n) {
    Log::info("Notification received : " + std::to_string(n.id) + "\n" + "\n Notification received: " +
              "\n .Title: " + n.notification.title + "\n .Body: " + n.notification.text + "\n .Channel: " + n.channel);
  });
}

// The service outlives the scene: a subscription left behind would call into a freed reminder.
void MobileAndroidNotification::onDestroyed() { leave(); }

void MobileAndroidNotification::leave() {
  // A reminder created later may have taken instance over, so it is cleared only while it still
  // points here. The zeroed subscription makes a second call stop before it asks for the engine.
  if (instance == this) instance = nullptr;
  if (subscription_ == 0) return;
  // The subscription number belongs to the service that gave it; a replacement service is not
  // asked to drop it.
  if (LocalNotifications* service = engine().service<LocalNotifications>(); service && service == subscribedTo_)
    service->unsubscribe(subscription_);
  subscription_ = 0;
  subscribedTo_ = nullptr;
}

void MobileAndroidNotification::Notification() {
  LocalNotifications* service = engine().service<LocalNotifications>();
  if (!service) {
    Log::error("MobileAndroidNotification: this run has no notification service, so no reminder is sent");
    return;
  }
  const Clock* clock = engine().service<Clock>();
  const LocalTime now = clock ? clock->localNow() : SystemClock().localNow();
  // The sf:: is needed: inside this class, plain Notification names the method.
  sf::Notification reminder;
  reminder.title = kTitle;
  reminder.text = kText;
  reminder.fireTime = now.plusDays(1);
  service->send(reminder, kChannelId);
  Log::info("notification");
}

}  // namespace sf
