/*
 * Adds the script verbs that drive the simulated ads SDK. A verb's run function returns false
 * while the thing it waits for is not on screen, and true once the command is done. In a run
 * without the simulated SDK a verb logs an error and counts as done, so the script does not wait
 * for an ad or form that cannot come.
 */
#include "app/ads_verbs.h"

#include "app/script.h"
#include "platform/ads/simulated.h"
#include "platform/engine/log.h"

namespace sf {

namespace {

ads::SimulatedAds* sdkFor(Engine& e, const ScriptCommand& c) {
  auto* sdk = e.service<ads::SimulatedAds>();
  if (!sdk) Log::errorf("line {}: {}: this run has no ads SDK", c.line, c.verb);
  return sdk;
}

}  // namespace

void registerAdsScriptVerbs() {
  for (ads::AppState state : {ads::AppState::background, ads::AppState::foreground}) {
    InputScript::Verb v;
    v.name = state == ads::AppState::background ? "background" : "foreground";
    v.run = [state](Engine& e, const ScriptCommand& c, bool) {
      if (auto* sdk = sdkFor(e, c)) sdk->setAppState(state);
      return true;
    };
    InputScript::addVerb(std::move(v));
  }

  // The game stands still under a full-screen ad, so the script waits in real frames.
  InputScript::Verb close;
  close.name = "closead";
  close.run = [](Engine& e, const ScriptCommand& c, bool) {
    ads::SimulatedAds* sdk = sdkFor(e, c);
    if (!sdk) return true;
    const std::optional<ads::FullScreenView> v = sdk->fullScreen();
    // No ad is up, or its close button is not offered yet, so the command stays pending.
    if (!v || !v->closeAvailable) return false;
    const ads::ScreenRect& b = v->closeButton;
    // Presses the middle of the button: one at (300, 20) that is 40 by 40 is pressed at (320, 40).
    // The command ends only if the press hit the close button.
    return sdk->press(b.x + b.width * 0.5f, b.y + b.height * 0.5f) == ads::Hit::closeButton;
  };
  InputScript::addVerb(std::move(close));

  InputScript::Verb consent;
  consent.name = "consent";
  consent.minArgs = consent.maxArgs = 1;
  consent.check = [](const ScriptCommand& c) -> Status {
    if (c.args[0] == "accept" || c.args[0] == "decline") return {};
    return Error("'consent' takes accept or decline");
  };
  consent.run = [](Engine& e, const ScriptCommand& c, bool) {
    ads::SimulatedAds* sdk = sdkFor(e, c);
    if (!sdk) return true;
    // A form of another kind is left unanswered and the wait goes on.
    if (!sdk->form() || sdk->form()->kind != ads::FormKind::consent) return false;
    sdk->answerForm(c.args[0] == "accept" ? ads::FormAnswer::consent : ads::FormAnswer::doNotConsent);
    return true;
  };
  InputScript::addVerb(std::move(consent));
}

bool scriptClosesAds(const InputScript& script) {
  for (const ScriptCommand& c : script.commands())
    if (c.verb == "closead") return true;
  return false;
}

}  // namespace sf
