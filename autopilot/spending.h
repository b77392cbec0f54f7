#pragma once
// What the player simulation buys, as a sensible player would: the cheapest useful thing first
// (an unlock pad, a hire or a level at a staff station, a level of the player's own), once the
// wallet holds its price and a reserve besides. A pad is bought by standing on it; a station's
// purchases by walking into it, waiting for its panel and pressing the buttons it shows, as a
// tap does (ad_watcher.h), now and then its offer of a video. A vending machine's pad is taken
// for its video when one can be watched. It also keeps the run's account: which pads opened
// and when, staff hired, levels raised, and when the tutorial ended.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/handle.h"
#include "platform/engine/random.h"

namespace sf {

class Engine;
class Scene;
class SceneObject;
class Button;
class AdWatcher;
class OnnerObjects;
class UpgradeManager;

// One thing to buy and where.
struct Purchase {
  enum class Kind { pad, video, hire, level, playerLevel };
  Kind kind = Kind::pad;
  Handle<SceneObject> place;  // the pad to stand on, or the station to walk into
  Handle<Button> button;      // the panel's button that buys it (empty for a pad)
  bool playerTab = false;     // the button is on the panel's player tab
  int price = 0;              // cash still to pay
  int tutorialTask = 0;       // the tutorial task it reports, or 0
  bool workerHire = false;    // a hire of a worker (not a cashier)
  std::string name;           // the pad's or row's key and what it buys, for lines
};

struct SpendingOptions {
  int reserve = 500;           // cash kept in the wallet after a purchase
  float videoChance = 0.5f;    // share of a station's video offers taken (one per visit at most)
  float vendingChance = 0.6f;  // share of looks at a vending pad that take its video
  double vendingEvery = 300;   // game seconds between two looks at the vending pads
  double panelPatience = 15;   // game seconds to wait for a station's panel before leaving
  double videoPatience = 5;    // game seconds to wait for an asked-for video to come on screen
};

// What a run bought, for progress lines and the summary.
struct Ledger {
  struct Opened {
    std::string pad;  // its key
    double at = 0;    // game seconds
  };
  std::vector<Opened> opened;  // pads completed in this run, in order
  int hired = 0;               // staff hired in this run
  int levels = 0;              // levels raised in this run, bought or for a video
  int stationVideos = 0;       // video offers taken at stations
  std::optional<double> tutorialDone;  // game time the tutorial completed in this run
  int courierVisits = 0;               // the courier came and waited
  std::optional<double> courierFirst;  // game time he first waited
  int courierGifts = 0, courierCash = 0;  // gifts he paid for a watched video, and their cash
  // What the mall has open now, against all there is (all runs together).
  int padsOpen = 0, padsTotal = 0;
  int staffHired = 0, staffTotal = 0;
  int levelsNow = 0, levelsTotal = 0;
  int tutorialAt = 0, tutorialTasks = 0;  // tasks done, of all
  bool tutorialComplete = false;
};

class Spender {
 public:
  Spender(Engine& engine, AdWatcher& ads, SpendingOptions options, uint64_t seed);
  ~Spender();
  Spender(const Spender&) = delete;
  Spender& operator=(const Spender&) = delete;

  // Keeps the ledger after every frame until destroyed.
  void attach();
  const Ledger& ledger() const { return ledger_; }

  // Everything useful there is to buy now, cheapest first (affordable or not).
  std::vector<Purchase> purchases(const SceneObject* from) const;
  // The cheapest useful purchase the wallet affords with the reserve kept, if any; with a task
  // id, only what reports that tutorial task.
  std::optional<Purchase> next(const SceneObject* from, int tutorialTask = 0) const;
  bool affords(const Purchase& p) const;

  // Sets out for a station purchase: the visit that follows buys it first.
  void aimAt(const Purchase& p);
  // Standing in `station`: presses the next button worth pressing. True while the visit goes on
  // (waiting for the panel or a video, or more to buy here); false once it is over.
  bool shop(SceneObject& station);
  // The visit is over (the player walked away or it ended).
  void leave();
  bool visiting() const { return visitStarted_ >= 0; }

  // Whether a vending pad is worth its video now (seeded, every so often).
  bool wantsVending() const { return vendingWanted_; }

  // The wallet, 0 outside play.
  static int wallet();
  // Whether a pad has done what it opens (its shelf, counter, room or machine is open).
  static bool padOpen(const OnnerObjects& pad);

 private:
  void keepLedger();
  bool panelReady(const UpgradeManager& station) const;
  Button* tab(bool player) const;
  bool onPlayerTab() const;
  bool press(Button* b);
  bool setAside(const Button* b) const;

  Engine& engine_;
  AdWatcher& ads_;
  SpendingOptions options_;
  Random rng_;
  int observer_ = -1;
  Ledger ledger_;
  // What the ledger last saw, per scene.
  const Scene* seenScene_ = nullptr;
  std::vector<std::pair<Handle<OnnerObjects>, bool>> padsSeen_;
  int hiredSeen_ = -1, levelsSeen_ = -1;
  bool tutorialSeen_ = false;
  bool courierWaiting_ = false, courierPaid_ = false;
  // The visit under way.
  double visitStarted_ = -1;
  double panelWaitSince_ = -1;
  int missedPresses_ = 0;
  std::optional<Purchase> aim_;
  bool videoTried_ = false;
  double videoAskedAt_ = -1;
  // Buttons that refused their press, and until when what they sell waits.
  mutable std::vector<std::pair<Handle<Button>, double>> aside_;
  double lastVendingLook_ = -1e9;
  bool vendingWanted_ = false;
};

}  // namespace sf
