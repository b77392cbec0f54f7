#pragma once
// Input-script commands of the simulated phone: "background" and "foreground" tell the ads
// SDK's application-state notifier that the game left the screen or came back to it;
// "closead" waits for the full-screen ad's close button and presses it; "consent accept" and
// "consent decline" wait for the consent form and answer it.
namespace sf {

class InputScript;

void registerAdsScriptVerbs();
// Whether the script closes full-screen ads itself.
bool scriptClosesAds(const InputScript& script);

}  // namespace sf
