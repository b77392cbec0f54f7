#pragma once
// Input-script commands of the simulated phone: "background" and "foreground" tell the ads
// SDK's application-state notifier that the game left the screen or came back to it.
namespace sf {

void registerAdsScriptVerbs();

}  // namespace sf
