#include "app/ads_verbs.h"

#include "app/script.h"
#include "platform/ads/simulated.h"
#include "platform/engine/log.h"

namespace sf {

void registerAdsScriptVerbs() {
  for (ads::AppState state : {ads::AppState::background, ads::AppState::foreground}) {
    InputScript::Verb v;
    v.name = state == ads::AppState::background ? "background" : "foreground";
    v.run = [state, name = v.name](Engine& e, const ScriptCommand& c, bool) {
      if (auto* sdk = e.service<ads::SimulatedAds>())
        sdk->setAppState(state);
      else
        Log::errorf("line {}: {}: this run has no ads SDK", c.line, name);
      return true;
    };
    InputScript::addVerb(std::move(v));
  }
}

}  // namespace sf
