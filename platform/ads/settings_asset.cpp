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

std::string loadAdsSettings(Engine& engine, const std::string& assetsDir, const AdsOverrides& overrides,
                            AdsSettings& out, const std::string& path, const Registry& reg) {
  Asset* a = nullptr;
  if (std::string err = loadAsset(engine, assetsDir, path, reg, &a); !err.empty()) return err;
  auto* sim = dynamic_cast<AdsSimulation*>(a);
  if (!sim) return path + ": expected an AdsSimulation asset, got " + a->typeName();
  if (std::string err = validate(*sim); !err.empty()) return path + ": " + err;
  AdsSettings s = *sim;
  overrides.apply(s);
  out = std::move(s);
  return {};
}

}  // namespace sf::ads
