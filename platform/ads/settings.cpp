/*
 * Describes the ads settings as tables of member pointers, and works from those tables to check
 * values, turn override text into changes and print the accepted keys. settingKeys, formatKeys and
 * formatFields are the shared source, so a number added to one of them is checked, parsed and
 * listed together. validate walks the tables over a filled AdsSettings. AdsOverrides works in two
 * steps: parse builds a list of setters from the text, and apply later runs them on the settings
 * it is given.
 */
#include "platform/ads/settings.h"

#include <fmt/format.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <set>

namespace sf::ads {

// A value outside the first four cases gets appOpen, so there is a reference to return for every
// input.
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

// The cast lets both overloads share one switch. It holds because the non-const version picks a
// member and writes nothing; a write added there would reach const objects.
const FormatSettings& AdsSettings::of(Format f) const { return const_cast<AdsSettings*>(this)->of(f); }

// Each key carries its member's own name.
#define SF_SETTING_KEY_(m, ...) SettingKey{#m, &AdsSettings::m __VA_OPT__(, ) __VA_ARGS__}
#define SF_FORMAT_KEY_(m, lo, hi) FormatKey{#m, &FormatSettings::m, lo, hi}
// The one token m becomes the name, the Format enumerator and the AdsSettings member, so all three
// must be spelled alike or the table does not compile.
#define SF_FORMAT_FIELD_(m) FormatField{#m, Format::m, &AdsSettings::m}

// Bounds left out stay 0 and 0; they are not read for text, bool and enum members, but a number
// without bounds would accept just 0. adapters has no entry, so overrides cannot reach it and
// validate checks it on its own.
const std::vector<SettingKey>& settingKeys() {
  static const std::vector<SettingKey> keys{
      SF_SETTING_KEY_(region),
      SF_SETTING_KEY_(consentLatency, 0, 600),
      SF_SETTING_KEY_(consentUpdateFails),
      SF_SETTING_KEY_(formLatency, 0, 600),
      SF_SETTING_KEY_(formFails),
      SF_SETTING_KEY_(initLatency, 0, 600),
      SF_SETTING_KEY_(initFails),
      SF_SETTING_KEY_(latencyJitter, 0, 1),
      SF_SETTING_KEY_(networkErrors, 0, 1),
      SF_SETTING_KEY_(force),
      SF_SETTING_KEY_(closeDelay, 0, 600),
      SF_SETTING_KEY_(videoLength, 0, 3600),
      SF_SETTING_KEY_(clickAway, 0, 3600),
      SF_SETTING_KEY_(currency),
      SF_SETTING_KEY_(rewardType),
      SF_SETTING_KEY_(rewardAmount, 0, 1e9),
      SF_SETTING_KEY_(consentTitle),
      SF_SETTING_KEY_(consentText),
  };
  return keys;
}

const std::vector<FormatKey>& formatKeys() {
  static const std::vector<FormatKey> keys{
      SF_FORMAT_KEY_(latency, 0, 600),
      SF_FORMAT_KEY_(fill, 0, 1),
      SF_FORMAT_KEY_(valueMicros, 0, 1e9f),
      SF_FORMAT_KEY_(refresh, 0, 3600),
  };
  return keys;
}

const std::vector<FormatField>& formatFields() {
  static const std::vector<FormatField> fields{
      SF_FORMAT_FIELD_(banner),
      SF_FORMAT_FIELD_(mediumRectangle),
      SF_FORMAT_FIELD_(interstitial),
      SF_FORMAT_FIELD_(rewarded),
      SF_FORMAT_FIELD_(appOpen),
  };
  return fields;
}

#undef SF_SETTING_KEY_
#undef SF_FORMAT_KEY_
#undef SF_FORMAT_FIELD_

namespace {

template <class E>
std::string namesOf() {
  std::string out;
  for (auto& [n, v] : enumValues<E>().values) out += (out.empty() ? "" : ", ") + std::string(n);
  return out;
}

// The range is checked on the value as given, before a float member rounds it.
Status inRange(const std::string& what, double v, double lo, double hi) {
  // Both bounds are allowed. With hi 1, an input of 1.00000001 is refused here, though as a float
  // it would round to exactly 1.
  if (std::isfinite(v) && v >= lo && v <= hi) return {};
  return Error(fmt::format("{} is {}, expected {} to {}", what, v, lo, hi));
}

// strtod stops at the first character it cannot use, so the text passes only if it stopped at the
// very end: "0.5s" is refused. The finite check turns away "inf", "nan" and an overflow such as
// "1e999". out may be written even on failure.
bool parseNumber(const std::string& text, double& out) {
  if (text.empty()) return false;
  char* end = nullptr;
  out = std::strtod(text.c_str(), &end);
  return end == text.c_str() + text.size() && std::isfinite(out);
}


bool parseBool(const std::string& text, bool& out) {
  if (text == "true" || text == "1") return out = true, true;
  if (text == "false" || text == "0") return out = false, true;
  return false;
}

template <class E>
bool parseName(const std::string& text, E& out) {
  for (auto& [n, v] : enumValues<E>().values)
    if (text == n) return out = static_cast<E>(v), true;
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

// The casts matter because isspace is undefined for negative char values, which bytes above 127
// can be.
std::string trimmed(std::string_view s) {
  while (!s.empty() && std::isspace((unsigned char)s.front())) s.remove_prefix(1);
  while (!s.empty() && std::isspace((unsigned char)s.back())) s.remove_suffix(1);
  return std::string(s);
}

}  // namespace

// Stops at the first problem, in the order settings, formats, adapters. Bool and enum members are
// passed over, while an empty string is an error.
Status validate(const AdsSettings& s) {
  for (const SettingKey& k : settingKeys()) {
    if (auto* m = std::get_if<float AdsSettings::*>(&k.member))
      if (Status st = inRange(k.name, s.**m, k.lo, k.hi); !st) return st;
    if (auto* m = std::get_if<double AdsSettings::*>(&k.member))
      if (Status st = inRange(k.name, s.**m, k.lo, k.hi); !st) return st;
    if (auto* m = std::get_if<std::string AdsSettings::*>(&k.member); m && (s.**m).empty())
      return Error(fmt::format("{} is empty", k.name));
  }
  for (const FormatField& f : formatFields())
    for (const FormatKey& k : formatKeys())
      if (Status st = inRange(fmt::format("{} of {}", k.name, f.name), s.*(f.member).*(k.member), k.lo, k.hi); !st)
        return st;
  if (s.adapters.empty()) return Error("adapters is empty: initialisation reports at least one adapter");
  // initStatus in the simulation stores each adapter under its name, so a repeated name would
  // overwrite the earlier status.
  std::set<std::string> seen;
  for (const AdapterSettings& a : s.adapters) {
    if (a.name.empty()) return Error("an adapter has no name");
    if (!seen.insert(a.name).second) return Error(fmt::format("adapter \"{}\" is listed twice", a.name));
  }
  return {};
}

// Setters collect in a local list that moves to setters_ after the last entry has passed. An error
// therefore leaves the overrides empty, without those of an earlier successful parse.
Status AdsOverrides::parse(std::string_view text) {
  setters_.clear();
  std::vector<std::function<void(AdsSettings&)>> out;
  std::set<std::string> given;
  if (trimmed(text).empty()) return Error("expected key=value pairs separated by commas");
  size_t pos = 0;
  // pos may equal the size so that a trailing comma is noticed: in "fill=1," the comma is at 6,
  // pos becomes 7, which is the size, and the next round finds an empty entry. Without that comma
  // pos ends at size + 1 and the loop stops.
  while (pos <= text.size()) {
    size_t comma = text.find(',', pos);
    if (comma == std::string_view::npos) comma = text.size();
    const std::string entry = trimmed(text.substr(pos, comma - pos));
    pos = comma + 1;
    if (entry.empty()) return Error("an empty entry (two commas in a row, or one at an end)");
    // The first '=' divides key from value, so a value may hold more of them. It cannot hold a
    // comma, since the split above comes first.
    const size_t eq = entry.find('=');
    if (eq == std::string::npos) return Error(fmt::format("\"{}\" is not key=value", entry));
    const std::string key = trimmed(std::string_view(entry).substr(0, eq));
    const std::string value = trimmed(std::string_view(entry).substr(eq + 1));
    if (key.empty()) return Error(fmt::format("\"{}\" has no key", entry));
    if (value.empty()) return Error(fmt::format("{} has no value", key));
    // Compares the key text alone. "fill=0.5,rewarded.fill=1" passes as two keys, applied in
    // order: every format gets 0.5, then rewarded gets 1. The other way round, rewarded would end
    // at 0.5 too.
    if (!given.insert(key).second) return Error(fmt::format("{} is given twice", key));

    // "<format>.<key>" or a format key alone (every format).
    std::vector<const FormatField*> formats;
    std::string formatKey = key;
    if (const size_t dot = key.find('.'); dot != std::string::npos) {
      const std::string fname = key.substr(0, dot);
      for (const FormatField& f : formatFields())
        if (fname == f.name) formats.push_back(&f);
      if (formats.empty())
        return Error(fmt::format("unknown format \"{}\" in {} (one of {})", fname, key, formatNames()));
      formatKey = key.substr(dot + 1);
    }
    const FormatKey* fk = nullptr;
    for (const FormatKey& k : formatKeys())
      if (formatKey == k.name) fk = &k;
    if (fk) {
      double given = 0;
      if (!parseNumber(value, given)) return Error(fmt::format("{} must be a number, got \"{}\"", key, value));
      if (Status st = inRange(key, given, fk->lo, fk->hi); !st) return st;
      const float v = float(given);
      if (formats.empty())
        for (const FormatField& f : formatFields()) formats.push_back(&f);
      for (const FormatField* f : formats)
        out.push_back([m = f->member, km = fk->member, v](AdsSettings& s) { s.*m.*km = v; });
      continue;
    }
    if (!formats.empty())
      return Error(fmt::format("unknown key \"{}\" in {}; a format takes {}", formatKey, key, formatKeyNames()));

    const SettingKey* sk = nullptr;
    for (const SettingKey& k : settingKeys())
      if (key == k.name) sk = &k;
    if (!sk) return Error(fmt::format("unknown key \"{}\"; the keys are:\n{}", key, keyList()));
    Status st;
    // The visitor is compiled for each member type of the variant, and M, the type of the member,
    // picks the parser. A return inside leaves the lambda alone, so a failure travels out in st
    // and is returned after the visit.
    std::visit(
        [&](auto m) {
          using M = std::remove_reference_t<decltype(std::declval<AdsSettings&>().*m)>;
          M v{};
          if constexpr (std::is_floating_point_v<M>) {
            double given = 0;
            if (!parseNumber(value, given))
              return void(st = Error(fmt::format("{} must be a number, got \"{}\"", key, value)));
            st = inRange(key, given, sk->lo, sk->hi);
            v = M(given);
          } else if constexpr (std::is_same_v<M, bool>) {
            if (!parseBool(value, v)) st = Error(fmt::format("{} must be true or false, got \"{}\"", key, value));
          } else if constexpr (std::is_same_v<M, std::string>) {
            v = value;
          } else {
            if (!parseName(value, v))
              st = Error(fmt::format("{} must be one of {}, got \"{}\"", key, namesOf<M>(), value));
          }
          if (st) out.push_back([m, v](AdsSettings& s) { s.*m = v; });
        },
        sk->member);
    if (!st) return st;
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
          if constexpr (std::is_floating_point_v<M>) return fmt::format("{} to {}", k.lo, k.hi);
          else if constexpr (std::is_same_v<M, bool>) return "true or false";
          else if constexpr (std::is_same_v<M, std::string>) return "text";
          else return namesOf<M>();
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
