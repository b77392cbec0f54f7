#pragma once
// The simulation's settings as a designer data asset, and how a run reads them.
#include <string>

#include "platform/ads/settings.h"
#include "platform/data/registry.h"
#include "platform/engine/asset.h"

namespace sf {
class Engine;
}  // namespace sf

namespace sf::ads {

// Its fields are the settings' keys (settings.h), formats and adapters.
class AdsSimulation : public Asset, public AdsSettings {
  SF_ASSET(AdsSimulation)
 public:
  static void describe(TypeBuilder<Self>& t);
};

inline constexpr const char* kSettingsAsset = "ads/simulation.json";

// Reads the settings asset at `path` (inside assetsDir), checks every value, then applies the
// overrides. An error names the file.
Result<AdsSettings> loadAdsSettings(Engine& engine, const std::string& assetsDir, const AdsOverrides& overrides,
                                    const std::string& path = kSettingsAsset, const Registry& reg = Registry::global());

}  // namespace sf::ads
