#pragma once
// How the player simulation deals with ads, as a person on a phone does: it answers the consent
// form, closes a full-screen ad once its close button shows (a moment later: people take a
// moment), watches a rewarded video to its reward (now and then it closes one as soon as it
// can, and gets nothing), takes up a button's offer of a rewarded video now and then, and never
// presses where an ad covers the screen. Everything it does goes through the simulated phone's
// screen (platform/ads) and the widgets' pointer events, as a person's taps do.
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "platform/engine/math.h"
#include "platform/engine/random.h"

namespace sf {

class Engine;
class Button;
namespace ads {
class SimulatedAds;
}

struct AdWatcherOptions {
  bool answerConsent = true;      // answer the consent form (a run without a player leaves it up)
  float earlyCloseChance = 0.25f; // share of rewarded videos closed as soon as they can be
  bool takeOffers = true;         // press a button that offers a rewarded video
  double offerEvery = 120;        // game seconds between two offers taken
  float reactMin = 0.4f, reactMax = 1.5f;  // real seconds a person takes to react
};

// Whether one of the button's designer handlers calls the named operation.
bool callsOperation(const Button& button, std::string_view operation);

class AdWatcher {
 public:
  // `seed` seeds a generator of its own, so the game's draws stay the same.
  AdWatcher(Engine& engine, AdWatcherOptions options, uint64_t seed);
  ~AdWatcher();
  AdWatcher(const AdWatcher&) = delete;
  AdWatcher& operator=(const AdWatcher&) = delete;

  // Looks after every frame until destroyed (while `when` holds, if given).
  void attach(std::function<bool()> when = {});
  void tick();

  int adsShown() const { return shown_; }     // full-screen ads that came on screen
  int rewards() const { return rewards_; }    // rewarded videos watched to their reward
  int closedEarly() const { return early_; }  // rewarded videos closed before it
  int offersTaken() const { return offers_; }

  // Whether a press at this widget-space point reaches the game: no form, full-screen ad or
  // banner view is over it.
  bool reachesGame(Vec2 widget) const;
  // Presses the button where it is on screen, as a tap would; false when something covers it.
  bool press(Button& button);

 private:
  ads::SimulatedAds* sdk() const;
  double realNow() const;
  double reaction();
  void watchFullScreen(ads::SimulatedAds& sdk);
  void answerForm(ads::SimulatedAds& sdk);
  void takeOffer();

  Engine& engine_;
  AdWatcherOptions options_;
  Random rng_;
  int observer_ = -1;
  int shown_ = 0, rewards_ = 0, early_ = 0, offers_ = 0;
  // The full-screen ad on screen and what is decided about it.
  uint64_t adId_ = 0;
  bool closeEarly_ = false;
  bool rewardCounted_ = false;
  std::optional<double> closeAt_;  // real time the close button is pressed
  std::optional<double> answerAt_;  // real time the form is answered
  double lastOffer_ = 0;
  double nextLook_ = 0;
};

}  // namespace sf
