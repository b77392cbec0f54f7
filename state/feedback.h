#pragma once
// What the play scene shows when cash moves and things open: the amount rising from where cash
// is collected ("+250") or taken by a pad ("-1,000", a pad's steps summed over a moment), bills
// flying from a collected pile to the wallet's counter, and a burst of particles where a pad, a
// shop or the tutorial opens. The one created last is the single instance; the cash stacks, the
// pads, the courier and the tutorial reach it through feedback::...
#include <map>
#include <string>

#include "platform/engine/object.h"

namespace sf {

class ParticleEffect;

enum class Opening { pad, shop, tutorial };

class FeedbackEffects : public Component {
  SF_COMPONENT(FeedbackEffects)
 public:
  static void describe(TypeBuilder<Self>& t);

  Handle<SceneObject> wallet;        // the widget collected bills fly to
  std::string billSprite = "cash";   // the picture that flies
  float billSize = 100.f;            // canvas units across
  float flySeconds = 0.55f;          // seconds from the pile to the wallet
  Vec4 gainColor{0.55f, 1.f, 0.45f, 1.f};   // of "+250"
  Vec4 spendColor{1.f, 0.55f, 0.35f, 1.f};  // of "-1,000"
  float textSize = 64.f;             // canvas units tall
  float textSeconds = 0.6f;          // on screen
  float textRise = 2.5f;             // metres per second upwards
  float textHeight = 1.0f;           // metres above the cash collected where the text starts
  float paidHeight = 2.4f;           // metres above a pad where what it took starts (over its label)
  float textSpread = 0.5f;           // metres sideways between texts that follow each other
  float paidEvery = 0.3f;            // seconds of a pad's steps shown as one number; > 0
  Handle<ParticleEffect> padBurst;       // played where a pad opens
  Handle<ParticleEffect> shopBurst;      // in the middle of a shop that opens
  Handle<ParticleEffect> tutorialBurst;  // where the player stands when the tutorial ends

  ~FeedbackEffects() override;
  void onCreated() override;
  void onDestroyed() override;
  void onFrame() override;

  // `amount` came into the wallet from `at`: it rises there, and a bill flies to the wallet.
  void collected(const Vec3& at, int amount, bool bill = true);
  // `amount` went from the wallet into `into` (a pad) at `at`: summed with the pad's next steps.
  void paid(const SceneObject& into, const Vec3& at, int amount);
  void opened(Opening what, const Vec3& at);

 private:
  struct Paying {
    Vec3 at{0.f};
    int amount = 0;
    double since = 0, last = 0;
  };
  void rise(const Vec3& at, float height, const std::string& text, const Vec4& color);
  void leave();
  std::map<const SceneObject*, Paying> paying_;
  int risen_ = 0;
};

namespace feedback {
// The effects of the running scene, or null (a scene without them shows none).
FeedbackEffects* instance();
void collected(const Vec3& at, int amount, bool bill = true);
void paid(const SceneObject& into, const Vec3& at, int amount);
void opened(Opening what, const Vec3& at);
}  // namespace feedback

}  // namespace sf
