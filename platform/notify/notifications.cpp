/*
 * Keeps notification channels and scheduled notifications in memory, mirrors them to one JSON file
 * and delivers those whose local fire time has come. Construction reads the file, refusing it
 * whole if an entry is off, and marks what is overdue as delivered. After that, send adds a
 * pending entry and the frame observer set by installNotifications runs update, which marks due
 * entries, saves them, then shows pop-ups and calls the handlers. The methods share items_, which
 * has to stay sorted by id for insertion and trimming, and lookedAt_, which limits the search for
 * due entries to once per clock second.
 */
#include "platform/notify/notifications.h"

#include <algorithm>
#include <climits>
#include <set>

#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/services/data_folder.h"
#include "platform/services/json_file.h"

namespace sf {

using nlohmann::json;

namespace {

// Why a file's contents are refused; thrown while reading, caught in read().
struct Damage {
  std::string why;
};

// Callers run onlyKeys on the object first, so a failed find here means a missing entry rather
// than a value of the wrong type.
const json& member(const json& o, const char* key, const std::string& where) {
  auto it = o.find(key);
  if (it == o.end()) throw Damage{where + " has no \"" + key + "\""};
  return *it;
}

std::string text(const json& o, const char* key, const std::string& where) {
  const json& v = member(o, key, where);
  if (!v.is_string()) throw Damage{where + ": \"" + key + "\" is not a string"};
  return v.get<std::string>();
}

// Takes JSON booleans only; 0 and 1 are refused as damage.
bool flag(const json& o, const char* key, const std::string& where) {
  const json& v = member(o, key, where);
  if (!v.is_boolean()) throw Damage{where + ": \"" + key + "\" is not true or false"};
  return v.get<bool>();
}

// Both bounds are inclusive. A number with a fraction part, such as 3.0, is not an integer to the
// JSON library and is refused.
int64_t whole(const json& o, const char* key, const std::string& where, int64_t lo, int64_t hi) {
  const json& v = member(o, key, where);
  // An unsigned value above INT64_MAX would turn negative in the conversion below and be reported
  // as out of range, or even pass a range that allows negatives, so it is refused first.
  if (!v.is_number_integer() || (v.is_number_unsigned() && v.get<uint64_t>() > uint64_t(INT64_MAX)))
    throw Damage{where + ": \"" + key + "\" is not a whole number"};
  const int64_t n = v.get<int64_t>();
  if (n < lo || n > hi) throw Damage{where + ": \"" + key + "\" is out of range"};
  return n;
}

// Together with member, which demands each entry that is read, this accepts exactly the set of
// keys that toJson writes. An unknown entry could not be kept anyway, as write builds the file
// from the known fields.
void onlyKeys(const json& o, std::initializer_list<const char*> keys, const std::string& where) {
  if (!o.is_object()) throw Damage{where + " is not an object"};
  for (const auto& item : o.items()) {
    const std::string& k = item.key();
    if (std::none_of(keys.begin(), keys.end(), [&](const char* x) { return k == x; }))
      throw Damage{where + ": unknown entry \"" + k + "\""};
  }
}

// The keys here, the list in channelFrom and the reads below it have to change together. A field
// added to them makes files written before count as damaged, because they lack the entry.
json toJson(const NotificationChannel& c) {
  return {{"id", c.id},
          {"name", c.name},
          {"description", c.description},
          {"importance", int(c.importance)},
          {"canBypassDnd", c.canBypassDnd},
          {"canShowBadge", c.canShowBadge},
          {"enableLights", c.enableLights},
          {"enableVibration", c.enableVibration},
          {"vibrationPattern", c.vibrationPattern},
          {"lockScreenVisibility", int(c.lockScreenVisibility)}};
}

// Builds a channel or throws Damage; where names the entry in the message, for example "channel
// 2".
NotificationChannel channelFrom(const json& o, const std::string& where) {
  onlyKeys(o, {"id", "name", "description", "importance", "canBypassDnd", "canShowBadge", "enableLights",
               "enableVibration", "vibrationPattern", "lockScreenVisibility"},
           where);
  NotificationChannel c;
  c.id = text(o, "id", where);
  c.name = text(o, "name", where);
  c.description = text(o, "description", where);
  const int64_t importance = whole(o, "importance", where, 0, 4);
  // The range check lets 0 to 4 through, but Importance has no enumerator for 1.
  if (importance == 1) throw Damage{where + ": \"importance\" is out of range"};
  c.importance = Importance(importance);
  c.canBypassDnd = flag(o, "canBypassDnd", where);
  c.canShowBadge = flag(o, "canShowBadge", where);
  c.enableLights = flag(o, "enableLights", where);
  c.enableVibration = flag(o, "enableVibration", where);
  const json& pattern = member(o, "vibrationPattern", where);
  if (!pattern.is_array()) throw Damage{where + ": \"vibrationPattern\" is not a list"};
  for (const json& ms : pattern) {
    if (!ms.is_number_integer() || ms.get<int64_t>() < 0)
      throw Damage{where + ": \"vibrationPattern\" holds something other than milliseconds"};
    c.vibrationPattern.push_back(ms.get<int64_t>());
  }
  // The three values -1, 0 and 1 are exactly the enumerators, so the cast cannot make an unnamed
  // one.
  c.lockScreenVisibility = LockScreenVisibility(whole(o, "lockScreenVisibility", where, -1, 1));
  return c;
}

// The notification's fields are written flat beside id and channel. The fire time goes out as
// local date and time text, the form that LocalTime::parse reads back in notificationFrom.
json toJson(const ScheduledNotification& s) {
  const Notification& n = s.notification;
  return {{"id", s.id},
          {"channel", s.channel},
          {"title", n.title},
          {"text", n.text},
          {"fireTime", n.fireTime.text()},
          {"smallIcon", n.smallIcon},
          {"largeIcon", n.largeIcon},
          {"intentData", n.intentData},
          {"delivered", s.delivered}};
}

ScheduledNotification notificationFrom(const json& o, const std::string& where) {
  onlyKeys(o, {"id", "channel", "title", "text", "fireTime", "smallIcon", "largeIcon", "intentData", "delivered"},
           where);
  ScheduledNotification s;
  // Ids start at 1 because send returns 0 for a failure. The upper bound makes the narrowing to
  // int lossless.
  s.id = int(whole(o, "id", where, 1, INT_MAX));
  s.channel = text(o, "channel", where);
  Notification& n = s.notification;
  n.title = text(o, "title", where);
  n.text = text(o, "text", where);
  const auto fire = LocalTime::parse(text(o, "fireTime", where));
  if (!fire) throw Damage{where + ": \"fireTime\" is not a local date and time"};
  n.fireTime = *fire;
  n.smallIcon = text(o, "smallIcon", where);
  n.largeIcon = text(o, "largeIcon", where);
  n.intentData = text(o, "intentData", where);
  s.delivered = flag(o, "delivered", where);
  return s;
}

}  // namespace

// Without a folder, or when the folder yields no name for the file, path_ stays empty: nothing is
// read and write returns at once.
LocalNotifications::LocalNotifications(Engine& engine, const DataFolder* folder) : engine_(engine) {
  if (folder) {
    if (auto p = folder->fileNamed(kFileName)) path_ = *p;
  }
  if (path_.empty()) return;
  read();
  // What came due while the game was not running counts as delivered, without callbacks.
  const int64_t at = now();
  bool changed = false;
  for (ScheduledNotification& n : items_)
    if (!n.delivered && due(n, at)) n.delivered = changed = true;
  // The file is written only when something came due, so an ordinary start leaves it untouched.
  if (changed) {
    trimHistory();
    write();
  }
}

// The service is looked up at each call, so a Clock installed or replaced later takes effect at
// once.
int64_t LocalNotifications::now() const {
  if (const Clock* c = engine_.service<Clock>()) return c->now();
  return SystemClock().now();
}

// The local time is turned into an instant at each look instead of being stored as one, which lets
// a reminder follow a change of zone. A fire time equal to the present second is due.
bool LocalNotifications::due(const ScheduledNotification& n, int64_t at) const {
  return toInstant(n.notification.fireTime) <= at;
}

// Fills local lists first and moves them into the members only when the whole document has passed,
// so a bad last entry leaves the service empty instead of half loaded.
void LocalNotifications::read() {
  const auto file = readJsonObjectFile(path_);
  // A file that could not be read is not treated as damaged: this returns before the step that
  // sets a file aside.
  if (!file && file.error().kind == Error::Kind::Io) return stopOnUnreadableFile(file.error());
  // Starts as the reader's own message; a failed check or a JSON library exception below replaces
  // it. While it stays empty the file is left in place.
  std::string damage = file.error().message();
  if (file && *file) {
    try {
      const json& doc = **file;
      onlyKeys(doc, {"nextId", "channels", "notifications"}, "the file");
      const int next = int(whole(doc, "nextId", "the file", 1, INT_MAX));
      std::vector<NotificationChannel> channels;
      std::vector<ScheduledNotification> items;
      const json& cs = member(doc, "channels", "the file");
      const json& ns = member(doc, "notifications", "the file");
      if (!cs.is_array()) throw Damage{"\"channels\" is not a list"};
      if (!ns.is_array()) throw Damage{"\"notifications\" is not a list"};
      std::set<std::string> channelIds;
      for (size_t i = 0; i < cs.size(); ++i) {
        channels.push_back(channelFrom(cs[i], "channel " + std::to_string(i + 1)));
        if (!channelIds.insert(channels.back().id).second)
          throw Damage{"channel \"" + channels.back().id + "\" is registered twice"};
      }
      std::set<int> ids;
      for (size_t i = 0; i < ns.size(); ++i) {
        items.push_back(notificationFrom(ns[i], "notification " + std::to_string(i + 1)));
        if (!ids.insert(items.back().id).second)
          throw Damage{"notification id " + std::to_string(items.back().id) + " is used twice"};
      }
      // Entries may stand in the file in another order, but send finds its insertion point by
      // binary search and trimHistory removes from the front, so both need them sorted by id.
      std::sort(items.begin(), items.end(), [](auto& a, auto& b) { return a.id < b.id; });
      channels_ = std::move(channels);
      items_ = std::move(items);
      nextId_ = next;
      return;
    } catch (const Damage& d) {
      damage = d.why;
    } catch (const json::exception& e) {
      damage = e.what();
    }
  }
  if (!damage.empty()) movedAside_ = setAsideDamagedFile(path_, "notification file", damage);
}

// Writes the complete state each time, so a caller changes the members first and then calls this
// once.
void LocalNotifications::write() {
  if (path_.empty()) return;
  json channels = json::array(), items = json::array();
  for (const NotificationChannel& c : channels_) channels.push_back(toJson(c));
  for (const ScheduledNotification& n : items_) items.push_back(toJson(n));
  writeJsonFile(path_, {{"nextId", nextId_}, {"channels", channels}, {"notifications", items}}, "notifications");
}

// Pending entries are stepped over and do not count. With 66 delivered ones and a limit of 64, the
// two delivered ones with the lowest ids go.
void LocalNotifications::trimHistory() {
  size_t delivered = size_t(std::count_if(items_.begin(), items_.end(), [](auto& n) { return n.delivered; }));
  // Oldest (lowest id) first.
  for (auto it = items_.begin(); delivered > kDeliveredKept && it != items_.end();) {
    if (it->delivered) {
      it = items_.erase(it);
      --delivered;
    } else {
      ++it;
    }
  }
}

void LocalNotifications::registerChannel(const NotificationChannel& channel) {
  for (NotificationChannel& c : channels_)
    if (c.id == channel.id) {
      // An unchanged channel costs no write, so the game can register its channels at every start.
      if (c == channel) return;
      c = channel;
      write();
      return;
    }
  channels_.push_back(channel);
  write();
}

// The pointer leads into channels_, and registering a new channel may move the list, so it should
// not be kept across registerChannel.
const NotificationChannel* LocalNotifications::channel(std::string_view id) const {
  for (const NotificationChannel& c : channels_)
    if (c.id == id) return &c;
  return nullptr;
}

// Moves nextId_ on even past ids in use. At INT_MAX it hands that id out if free, and the next
// search starts at 1.
int LocalNotifications::nextFreeId() {
  // Ids count up; after the largest int they start again at 1, skipping those still held.
  for (long long tries = 0; tries <= INT_MAX; ++tries) {
    const int id = nextId_;
    nextId_ = nextId_ == INT_MAX ? 1 : nextId_ + 1;
    if (!find(id)) return id;
  }
  return 0;
}

int LocalNotifications::send(const Notification& notification, std::string_view channelId) {
  SF_FAIL_IF_V(!channel(channelId), 0, "Notification \"{}\" not scheduled: no channel \"{}\" is registered",
               notification.title, std::string(channelId));
  const int id = nextFreeId();
  ScheduledNotification s{id, std::string(channelId), notification, false};
  // Usually the new id is the highest and lands at the end; after the ids have wrapped round, it
  // goes in among the higher ones still held.
  items_.insert(std::upper_bound(items_.begin(), items_.end(), id, [](int x, auto& n) { return x < n.id; }), s);
  // Without this, a notification already due that is sent after this second's look would wait for
  // the next second. Delivery still happens in update, not here.
  lookedAt_.reset();
  write();
  return id;
}

// Also takes the pop-up off the screen if it is showing. The pointer from find and the reference
// from all are affected, since the entry leaves the list.
bool LocalNotifications::cancel(int id) {
  auto it = std::find_if(items_.begin(), items_.end(), [&](auto& n) { return n.id == id; });
  if (it == items_.end()) return false;
  items_.erase(it);
  dismiss(id);
  write();
  return true;
}

int LocalNotifications::subscribe(ReceivedHandler handler) {
  // Numbers count up from 1 and are not reused after unsubscribe. The false says there is no
  // owner, so live() holds until the handler is unsubscribed.
  handlers_[++lastSubscription_] = {std::move(handler), {}, false};
  return lastSubscription_;
}

int LocalNotifications::subscribe(const Component& owner, ReceivedHandler handler) {
  // Clears handlers of destroyed owners here too, so that they do not pile up while no
  // notification comes due.
  std::erase_if(handlers_, [](const auto& h) { return !h.second.live(); });
  handlers_[++lastSubscription_] = {std::move(handler), lifeOf(&owner), true};
  return lastSubscription_;
}

void LocalNotifications::unsubscribe(int subscription) { handlers_.erase(subscription); }

std::vector<ScheduledNotification> LocalNotifications::pending() const {
  std::vector<ScheduledNotification> out;
  for (const ScheduledNotification& n : items_)
    if (!n.delivered) out.push_back(n);
  return out;
}

const ScheduledNotification* LocalNotifications::find(int id) const {
  for (const ScheduledNotification& n : items_)
    if (n.id == id) return &n;
  return nullptr;
}

// Touches the pop-up only; the notification stays in the history.
void LocalNotifications::dismiss(int id) {
  std::erase_if(popups_, [&](const NotificationPopup& p) { return p.id == id; });
}

void LocalNotifications::update() {
  const double shownNow = engine_.time().unscaledTime;
  std::erase_if(popups_, [&](const NotificationPopup& p) { return shownNow - p.shownAt >= kPopupSeconds; });

  // The clock counts whole seconds and a fire time costs a look at the zone rules, so the
  // pending ones are looked at once a second, and again as soon as one is added.
  const int64_t at = now();
  // An empty lookedAt_ equals no time, so the look after a send is not skipped.
  if (lookedAt_ == at) return;
  lookedAt_ = at;
  // Holds copies, because trimHistory may erase entries from items_ before the handlers run, and a
  // handler may send or cancel and so shift the list.
  std::vector<std::pair<int64_t, ReceivedNotification>> due;
  for (ScheduledNotification& n : items_) {
    if (n.delivered) continue;
    const int64_t fire = toInstant(n.notification.fireTime);
    if (fire > at) continue;
    n.delivered = true;
    due.push_back({fire, {n.id, n.channel, n.notification}});
  }
  if (due.empty()) return;
  // Earliest fire time first. Those with equal times keep the order of items_, which is by id.
  std::stable_sort(due.begin(), due.end(), [](auto& a, auto& b) { return a.first < b.first; });
  trimHistory();
  write();  // delivered before anyone hears of it: a callback that crashes the game does not repeat it
  for (auto& [fire, r] : due) {
    const NotificationChannel* c = channel(r.channel);
    // A channel that is not registered, which a file can name, gets no pop-up either; the handlers
    // are still called.
    if (c && c->importance != Importance::none) {
      popups_.push_back({r.id, r.channel, r.notification.title, r.notification.text, shownNow});
      // One is added at a time, so dropping the first, the oldest, is enough to return to the
      // limit.
      if (popups_.size() > kPopupsShown) popups_.erase(popups_.begin());
    }
    // A handler may subscribe or unsubscribe others: those unsubscribed meanwhile are skipped.
    // A handler whose owner is gone is dropped.
    std::erase_if(handlers_, [](const auto& h) { return !h.second.live(); });
    // The ids are gathered anew for each notification: a handler subscribed during a callback
    // misses this one but hears the next of the same batch.
    std::vector<int> ids;
    for (auto& [id, h] : handlers_) ids.push_back(id);
    for (int id : ids) {
      auto it = handlers_.find(id);
      if (it == handlers_.end() || !it->second.handler || !it->second.live()) continue;
      // Called through a copy, so a handler that unsubscribes itself does not destroy the function
      // while it runs.
      ReceivedHandler h = it->second.handler;
      h(r);
    }
  }
}

LocalNotifications& installNotifications(Engine& engine, const DataFolder* folder) {
  // The earlier service's observer goes first; otherwise it would go on delivering for as long as
  // something else kept that service alive.
  if (LocalNotifications* old = engine.service<LocalNotifications>(); old && old->observer_ >= 0)
    engine.removeFrameObserver(old->observer_);
  auto service = std::make_shared<LocalNotifications>(engine, folder);
  engine.setService<LocalNotifications>(service);
  // A service replaced behind our back is not updated from here any more.
  std::weak_ptr<LocalNotifications> weak = service;
  // The observer holds only a weak pointer and does nothing once the service is gone. Its number
  // is kept so that a later install can remove it.
  service->observer_ = engine.addFrameObserver([weak] {
    if (auto s = weak.lock()) s->update();
  });
  return *service;
}

}  // namespace sf
