#pragma once
// The daily reminder: registers the reminder's channel with the local notification service when
// it starts, logs every notification delivered while the game runs, and schedules "Daily Reward"
// one day ahead each time a daily prize is claimed.
#include "platform/engine/object.h"

namespace sf {

struct NotificationChannel;
class LocalNotifications;

class MobileAndroidNotification : public Component {
  SF_COMPONENT(MobileAndroidNotification)
 public:
  static void describe(TypeBuilder<Self>& t);

  // The one created last.
  static MobileAndroidNotification* instance;

  static constexpr const char* kChannelId = "channel_id";
  static constexpr const char* kTitle = "Daily Reward";
  static constexpr const char* kText = "Your daily reward is ready to be claimed.";
  static NotificationChannel channel();

  ~MobileAndroidNotification() override;
  void onCreated() override;
  void onFirstActivated() override;
  void onDestroyed() override;

  // Schedules one reminder for the same local time tomorrow; the id the service gives is not kept.
  void Notification();

 private:
  void leave();
  LocalNotifications* subscribedTo_ = nullptr;  // compared only: the service may have been replaced
  int subscription_ = 0;
};

}  // namespace sf
