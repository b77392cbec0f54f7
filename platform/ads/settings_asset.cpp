/*
 * Builds the asset's fields from the key tables of settings.h, so a key added there reaches the
 * asset without a change here, and turns a loaded asset into the settings of one run.
 */
#include "platform/ads/settings_asset.h"

#include <variant>

#include "platform/data/loader.h"

namespace sf::ads {

SF_REGISTER_TYPE(AdsSimulation);

void AdsSimulation::describe(TypeBuilder<AdsSimulation>& t) {
  for (const SettingKey& k : settingKeys()) std::visit([&](auto m) { t.fields(named(k.name, m)); }, k.member);
  t.fields(SF_MEMBERS(adapters));
  for (const FormatField& f : formatFields()) t.fields(named(f.name, f.member));
}

Result<AdsSettings> loadAdsSettings(Engine& engine, const std::string& assetsDir, const AdsOverrides& overrides,
                                    const std::string& path, const Registry& reg) {
  const Result<Asset*> a = loadAsset(engine, assetsDir, path, reg);
  if (!a) return a.error();
  auto* sim = dynamic_cast<AdsSimulation*>(*a);
  if (!sim) return Error(path + ": expected an AdsSimulation asset, got " + (*a)->typeName());
  // Checked before the overrides are applied, so an error that names the file is about the file's
  // own values.
  if (Status st = validate(*sim); !st) return Error(path + ": " + st.error().message());
  AdsSettings s = *sim;
  overrides.apply(s);
  return s;
}

}  // namespace sf::ads
