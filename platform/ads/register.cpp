/*
 * Describes the ads settings to the data registry and loads them from an asset. Most fields come
 * from the key tables that validate() and AdsOverrides also use, so one table entry serves them
 * all. registerAdsTypes() has to fill a registry before loadAdsSettings() can read an
 * AdsSimulation through it.
 */
#include "platform/ads/register.h"

#include "platform/data/loader.h"
#include "platform/data/registry.h"

namespace sf::ads {

void registerAdsTypes(Registry& reg) {
  auto region = reg.enumeration<Region>("AdsRegion");
  for (auto& [name, v] : regionNames()) region.value(name, v);
  auto force = reg.enumeration<ForcedLoad>("AdsForcedLoad");
  for (auto& [name, v] : forcedLoadNames()) force.value(name, v);
  auto format = reg.record<FormatSettings>("AdsFormatSettings");
  for (const FormatKey& k : formatKeys()) format.field(k.name, k.member);
  reg.record<AdapterSettings>("AdsAdapter").field("name", &AdapterSettings::name).field("ready", &AdapterSettings::ready);

  auto sim = reg.type<AdsSimulation>();
  // The visit restores each member pointer's own type. The ranges are not handed over, so
  // validate() has to enforce them.
  for (const SettingKey& k : settingKeys()) std::visit([&](auto m) { sim.field(k.name, m); }, k.member);
  sim.field("adapters", &AdsSettings::adapters);
  for (const FormatField& f : formatFields()) sim.field(f.name, f.member);
}

std::string loadAdsSettings(Engine& engine, const std::string& assetsDir, const AdsOverrides& overrides,
                            AdsSettings& out, const std::string& path, const Registry& reg) {
  Asset* a = nullptr;
  if (std::string err = loadAsset(engine, assetsDir, path, reg, &a); !err.empty()) return err;
  auto* sim = dynamic_cast<AdsSimulation*>(a);
  if (!sim) return path + ": expected an AdsSimulation asset, got " + a->typeName();
  if (std::string err = validate(*sim); !err.empty()) return path + ": " + err;
  // Overrides go onto a copy, leaving the loaded asset as it was. parse() has already checked each
  // override value, and out is written only on success.
  AdsSettings s = *sim;
  overrides.apply(s);
  out = std::move(s);
  return {};
}

}  // namespace sf::ads
