#pragma once
// The local notification service, simulated: channels, notifications scheduled for a local
// wall-clock time, delivery while the game runs (a pop-up and the received callbacks) and, for
// those that came due while it was not running, delivery at the next start without callbacks.
// Everything is kept in one file of the data folder, replaced atomically on every change.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/handle.h"
#include "platform/services/clock.h"

namespace sf {

class Engine;
class DataFolder;

// How insistently a channel's notifications are shown (the platform's values).
enum class Importance : int {
  none = 0,    // never shown
  low = 2,
  normal = 3,  // the platform's "default"
  high = 4,
};

// What the lock screen shows of a channel's notifications (the platform's values).
enum class LockScreenVisibility : int {
  secret = -1,         // nothing
  privateContent = 0,  // that there is one, not its text ("private")
  publicContent = 1,   // everything ("public")
};

struct NotificationChannel {
  std::string id;  // what notifications name to be shown with these settings
  std::string name;
  std::string description;
  Importance importance = Importance::normal;
  bool canBypassDnd = false;
  bool canShowBadge = true;
  bool enableLights = false;
  bool enableVibration = false;
  std::vector<int64_t> vibrationPattern;  // milliseconds: wait, buzz, wait, ...; empty = none
  LockScreenVisibility lockScreenVisibility = LockScreenVisibility::publicContent;

  bool operator==(const NotificationChannel&) const = default;
};

struct Notification {
  std::string title;
  std::string text;
  // Local wall-clock time: a reminder for 09:00 fires at 09:00 on the clock, daylight saving
  // or a change of zone notwithstanding.
  LocalTime fireTime;
  std::string smallIcon;   // "" = the service's own icon
  std::string largeIcon;   // "" = none
  std::string intentData;  // handed back when the player opens it; "" = none

  bool operator==(const Notification&) const = default;
};

struct ScheduledNotification {
  int id = 0;
  std::string channel;
  Notification notification;
  bool delivered = false;
};

struct ReceivedNotification {
  int id = 0;
  std::string channel;
  Notification notification;
};

// A notification on screen (the window draws these).
struct NotificationPopup {
  int id = 0;
  std::string channel;
  std::string title;
  std::string text;
  double shownAt = 0;  // the engine's unscaled time
};

class LocalNotifications {
 public:
  static constexpr const char* kFileName = "notifications.json";
  static constexpr double kPopupSeconds = 5.0;  // real seconds a pop-up stays on screen
  static constexpr size_t kPopupsShown = 3;     // at most on screen at once (the newest)
  static constexpr size_t kDeliveredKept = 64;  // delivered ones kept in the file, newest

  using ReceivedHandler = std::function<void(const ReceivedNotification&)>;

  // Reads the service's file from the folder (none: kept in memory only) and marks every
  // notification that came due meanwhile as delivered, without callbacks or pop-ups. A damaged
  // file is logged and set aside, and the service starts empty. Time comes from the engine's
  // Clock service (the machine's clock when there is none).
  LocalNotifications(Engine& engine, const DataFolder* folder);

  // Registering a channel again with the same id replaces its settings and nothing else.
  void registerChannel(const NotificationChannel& channel);
  const NotificationChannel* channel(std::string_view id) const;
  const std::vector<NotificationChannel>& channels() const { return channels_; }

  // Schedules a notification on a registered channel; returns its id (1 or more). An unknown
  // channel sends nothing: an error line, and 0.
  int send(const Notification& notification, std::string_view channelId);
  // Removes a scheduled notification (or a delivered one from the history); false if none.
  bool cancel(int id);

  // Called on the main thread for each notification delivered while the game runs (also on a
  // channel of importance none, which shows no pop-up). The service outlives scenes: a handler
  // of a component is subscribed with it as owner and ends when the owner is destroyed.
  int subscribe(ReceivedHandler handler);
  int subscribe(const Component& owner, ReceivedHandler handler);
  void unsubscribe(int subscription);

  // Delivers every pending notification that is due and takes old pop-ups off the screen;
  // installNotifications calls it after every frame.
  void update();

  // Every notification the service holds, pending and delivered, by id.
  const std::vector<ScheduledNotification>& all() const { return items_; }
  std::vector<ScheduledNotification> pending() const;
  const ScheduledNotification* find(int id) const;
  // The pop-ups on screen now, oldest first.
  const std::vector<NotificationPopup>& showing() const { return popups_; }
  void dismiss(int id);

  // Empty for a service kept in memory.
  const std::string& filePath() const { return path_; }
  // Where the last damaged file was moved ("" when none).
  const std::string& movedAside() const { return movedAside_; }

 private:
  int64_t now() const;
  bool due(const ScheduledNotification& n, int64_t at) const;
  int nextFreeId();
  void read();
  void write();
  void trimHistory();

  Engine& engine_;
  std::string path_;
  std::string movedAside_;
  std::vector<NotificationChannel> channels_;
  std::vector<ScheduledNotification> items_;
  std::vector<NotificationPopup> popups_;
  struct Subscription {
    ReceivedHandler handler;
    LifeId owner;  // never alive for a handler without an owner
    bool owned = false;
    bool live() const { return !owned || LifeTable::alive(owner); }
  };
  std::map<int, Subscription> handlers_;
  int nextId_ = 1;
  int lastSubscription_ = 0;
  // The clock's second the pending ones were last looked at (none after a change to them).
  std::optional<int64_t> lookedAt_;
  int observer_ = -1;  // the engine's frame observer that calls update()
  friend LocalNotifications& installNotifications(Engine&, const DataFolder*);
};

// Sets a LocalNotifications as the engine's service and has it deliver after every frame.
// Installing again replaces the earlier service.
LocalNotifications& installNotifications(Engine& engine, const DataFolder* folder);

}  // namespace sf
