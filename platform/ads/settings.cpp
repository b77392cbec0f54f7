#include "platform/ads/settings.h"

#include <fmt/format.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <set>

namespace sf::ads {

FormatSettings& AdsSettings::of(Format f) {
  switch (f) {
    case Format::banner: return banner;
    case Format::mediumRectangle: return mediumRectangle;
    case Format::interstitial: return interstitial;
    case Format::rewarded: return rewarded;
    case Format::appOpen: break;
  }
  return appOpen;
}

const FormatSettings& AdsSettings::of(Format f) const { return const_cast<AdsSettings*>(this)->of(f); }

const std::vector<SettingKey>& settingKeys() {
  using S = AdsSettings;
  static const std::vector<SettingKey> keys{
      {"region", &S::region},
      {"consentLatency", &S::consentLatency, 0, 600},
      {"consentUpdateFails", &S::consentUpdateFails},
      {"formLatency", &S::formLatency, 0, 600},
      {"formFails", &S::formFails},
      {"initLatency", &S::initLatency, 0, 600},
      {"initFails", &S::initFails},
      {"latencyJitter", &S::latencyJitter, 0, 1},
      {"networkErrors", &S::networkErrors, 0, 1},
      {"force", &S::force},
      {"closeDelay", &S::closeDelay, 0, 600},
      {"videoLength", &S::videoLength, 0, 3600},
      {"clickAway", &S::clickAway, 0, 3600},
      {"currency", &S::currency},
      {"rewardType", &S::rewardType},
      {"rewardAmount", &S::rewardAmount, 0, 1e9f},
      {"consentTitle", &S::consentTitle},
      {"consentText", &S::consentText},
  };
  return keys;
}

const std::vector<FormatKey>& formatKeys() {
  using F = FormatSettings;
  static const std::vector<FormatKey> keys{
      {"latency", &F::latency, 0, 600},
      {"fill", &F::fill, 0, 1},
      {"valueMicros", &F::valueMicros, 0, 1e9f},
      {"refresh", &F::refresh, 0, 3600},
  };
  return keys;
}

const std::vector<FormatField>& formatFields() {
  using S = AdsSettings;
  static const std::vector<FormatField> fields{
      {"banner", Format::banner, &S::banner},
      {"mediumRectangle", Format::mediumRectangle, &S::mediumRectangle},
      {"interstitial", Format::interstitial, &S::interstitial},
      {"rewarded", Format::rewarded, &S::rewarded},
      {"appOpen", Format::appOpen, &S::appOpen},
  };
  return fields;
}

const std::vector<std::pair<const char*, Region>>& regionNames() {
  static const std::vector<std::pair<const char*, Region>> names{{"eea", Region::eea}, {"other", Region::other}};
  return names;
}

const std::vector<std::pair<const char*, ForcedLoad>>& forcedLoadNames() {
  static const std::vector<std::pair<const char*, ForcedLoad>> names{
      {"off", ForcedLoad::off},
      {"fill", ForcedLoad::fill},
      {"noFill", ForcedLoad::noFill},
      {"networkError", ForcedLoad::networkError},
      {"invalidAdUnitId", ForcedLoad::invalidAdUnitId},
      {"neither", ForcedLoad::neither},
  };
  return names;
}

namespace {

template <class E>
std::string namesOf(const std::vector<std::pair<const char*, E>>& names) {
  std::string out;
  for (auto& [n, v] : names) out += (out.empty() ? "" : ", ") + std::string(n);
  return out;
}

std::string rangeError(const std::string& what, float v, float lo, float hi) {
  if (std::isfinite(v) && v >= lo && v <= hi) return {};
  return fmt::format("{} is {}, expected {} to {}", what, v, lo, hi);
}

bool parseNumber(const std::string& text, float& out) {
  if (text.empty()) return false;
  char* end = nullptr;
  const double d = std::strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size() || !std::isfinite(d)) return false;
  out = float(d);
  return std::isfinite(out);
}

bool parseBool(const std::string& text, bool& out) {
  if (text == "true" || text == "1") return out = true, true;
  if (text == "false" || text == "0") return out = false, true;
  return false;
}

template <class E>
bool parseName(const std::vector<std::pair<const char*, E>>& names, const std::string& text, E& out) {
  for (auto& [n, v] : names)
    if (text == n) return out = v, true;
  return false;
}

std::string formatNames() {
  std::string l;
  for (auto& f : formatFields()) l += (l.empty() ? "" : ", ") + std::string(f.name);
  return l;
}

std::string formatKeyNames() {
  std::string l;
  for (auto& k : formatKeys()) l += (l.empty() ? "" : ", ") + std::string(k.name);
  return l;
}

std::string trimmed(std::string_view s) {
  while (!s.empty() && std::isspace((unsigned char)s.front())) s.remove_prefix(1);
  while (!s.empty() && std::isspace((unsigned char)s.back())) s.remove_suffix(1);
  return std::string(s);
}

}  // namespace

std::string validate(const AdsSettings& s) {
  for (const SettingKey& k : settingKeys()) {
    std::string err;
    if (auto* m = std::get_if<float AdsSettings::*>(&k.member)) err = rangeError(k.name, s.**m, k.lo, k.hi);
    if (auto* m = std::get_if<std::string AdsSettings::*>(&k.member); m && (s.**m).empty())
      err = fmt::format("{} is empty", k.name);
    if (!err.empty()) return err;
  }
  for (const FormatField& f : formatFields())
    for (const FormatKey& k : formatKeys()) {
      std::string err = rangeError(fmt::format("{} of {}", k.name, f.name), s.*(f.member).*(k.member), k.lo, k.hi);
      if (!err.empty()) return err;
    }
  if (s.adapters.empty()) return "adapters is empty: initialisation reports at least one adapter";
  std::set<std::string> seen;
  for (const AdapterSettings& a : s.adapters) {
    if (a.name.empty()) return "an adapter has no name";
    if (!seen.insert(a.name).second) return fmt::format("adapter \"{}\" is listed twice", a.name);
  }
  return {};
}

std::string AdsOverrides::parse(std::string_view text) {
  setters_.clear();
  std::vector<std::function<void(AdsSettings&)>> out;
  std::set<std::string> given;
  if (trimmed(text).empty()) return "expected key=value pairs separated by commas";
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t comma = text.find(',', pos);
    if (comma == std::string_view::npos) comma = text.size();
    const std::string entry = trimmed(text.substr(pos, comma - pos));
    pos = comma + 1;
    if (entry.empty()) return "an empty entry (two commas in a row, or one at an end)";
    const size_t eq = entry.find('=');
    if (eq == std::string::npos) return fmt::format("\"{}\" is not key=value", entry);
    const std::string key = trimmed(std::string_view(entry).substr(0, eq));
    const std::string value = trimmed(std::string_view(entry).substr(eq + 1));
    if (key.empty()) return fmt::format("\"{}\" has no key", entry);
    if (value.empty()) return fmt::format("{} has no value", key);
    if (!given.insert(key).second) return fmt::format("{} is given twice", key);

    // "<format>.<key>" or a format key alone (every format).
    std::vector<const FormatField*> formats;
    std::string formatKey = key;
    if (const size_t dot = key.find('.'); dot != std::string::npos) {
      const std::string fname = key.substr(0, dot);
      for (const FormatField& f : formatFields())
        if (fname == f.name) formats.push_back(&f);
      if (formats.empty()) return fmt::format("unknown format \"{}\" in {} (one of {})", fname, key, formatNames());
      formatKey = key.substr(dot + 1);
    }
    const FormatKey* fk = nullptr;
    for (const FormatKey& k : formatKeys())
      if (formatKey == k.name) fk = &k;
    if (fk) {
      float v = 0;
      if (!parseNumber(value, v)) return fmt::format("{} must be a number, got \"{}\"", key, value);
      if (std::string e = rangeError(key, v, fk->lo, fk->hi); !e.empty()) return e;
      if (formats.empty())
        for (const FormatField& f : formatFields()) formats.push_back(&f);
      for (const FormatField* f : formats)
        out.push_back([m = f->member, km = fk->member, v](AdsSettings& s) { s.*m.*km = v; });
      continue;
    }
    if (!formats.empty())
      return fmt::format("unknown key \"{}\" in {}; a format takes {}", formatKey, key, formatKeyNames());

    const SettingKey* sk = nullptr;
    for (const SettingKey& k : settingKeys())
      if (key == k.name) sk = &k;
    if (!sk) return fmt::format("unknown key \"{}\"; the keys are:\n{}", key, keyList());
    std::string err;
    std::visit(
        [&](auto m) {
          using M = std::remove_reference_t<decltype(std::declval<AdsSettings&>().*m)>;
          M v{};
          if constexpr (std::is_same_v<M, float>) {
            if (!parseNumber(value, v)) return void(err = fmt::format("{} must be a number, got \"{}\"", key, value));
            err = rangeError(key, v, sk->lo, sk->hi);
          } else if constexpr (std::is_same_v<M, bool>) {
            if (!parseBool(value, v)) err = fmt::format("{} must be true or false, got \"{}\"", key, value);
          } else if constexpr (std::is_same_v<M, std::string>) {
            v = value;
          } else if constexpr (std::is_same_v<M, Region>) {
            if (!parseName(regionNames(), value, v))
              err = fmt::format("{} must be one of {}, got \"{}\"", key, namesOf(regionNames()), value);
          } else {
            if (!parseName(forcedLoadNames(), value, v))
              err = fmt::format("{} must be one of {}, got \"{}\"", key, namesOf(forcedLoadNames()), value);
          }
          if (err.empty()) out.push_back([m, v](AdsSettings& s) { s.*m = v; });
        },
        sk->member);
    if (!err.empty()) return err;
  }
  setters_ = std::move(out);
  return {};
}

void AdsOverrides::apply(AdsSettings& s) const {
  for (auto& set : setters_) set(s);
}

std::string AdsOverrides::keyList() {
  std::string out;
  for (const SettingKey& k : settingKeys()) {
    std::string what = std::visit(
        [&](auto m) -> std::string {
          using M = std::remove_reference_t<decltype(std::declval<AdsSettings&>().*m)>;
          if constexpr (std::is_same_v<M, float>) return fmt::format("{} to {}", k.lo, k.hi);
          else if constexpr (std::is_same_v<M, bool>) return "true or false";
          else if constexpr (std::is_same_v<M, std::string>) return "text";
          else if constexpr (std::is_same_v<M, Region>) return namesOf(regionNames());
          else return namesOf(forcedLoadNames());
        },
        k.member);
    out += fmt::format("  {}: {}\n", k.name, what);
  }
  for (const FormatKey& k : formatKeys())
    out += fmt::format("  {}: {} to {} (every format; <format>.{} for one of {})\n", k.name, k.lo, k.hi, k.name,
                       formatNames());
  return out;
}

}  // namespace sf::ads
