#pragma once
// How the simulated ads SDK behaves: every latency, rate, region and failure switch. Designers
// set them in a data asset (assets/ads/simulation.json); a run can override any of them from
// the command line ("--ads fill=0.5,latency=2"). Times are seconds of real (unscaled) time.
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/ads/sdk.h"
#include "platform/engine/describe.h"
#include "platform/engine/result.h"

namespace sf::ads {

// Where the simulated user is: consent applies in the first only.
enum class Region { eea, other };
SF_ENUM_AS(Region, AdsRegion, eea, other)

// Makes every ad request end one way, for tests and trials; `off` draws as usual.
enum class ForcedLoad { off, fill, noFill, networkError, invalidAdUnitId, neither };
SF_ENUM_AS(ForcedLoad, AdsForcedLoad, off, fill, noFill, networkError, invalidAdUnitId, neither)

struct FormatSettings {
  SF_RECORD_AS(FormatSettings, AdsFormatSettings, latency, fill, valueMicros, refresh)
  float latency = 1.f;         // seconds from a request to its answer; >= 0
  float fill = 0.9f;           // share of requests (not failed by the network) that get an ad; 0..1
  float valueMicros = 1000.f;  // what one impression pays, in micros; varies by half either way
  float refresh = 0.f;         // banner views: seconds between automatic reloads while shown; 0 = never
};

struct AdapterSettings {
  SF_RECORD_AS(AdapterSettings, AdsAdapter, name, ready)
  std::string name;
  bool ready = true;
};

struct AdsSettings {
  Region region = Region::eea;
  float consentLatency = 0.8f;      // seconds a consent information update takes
  bool consentUpdateFails = false;  // every update ends with an error
  float formLatency = 0.4f;         // seconds before a consent or privacy form is on screen
  bool formFails = false;           // the consent form cannot be loaded
  float initLatency = 0.5f;         // seconds initialisation takes
  bool initFails = false;           // initialisation reports no status
  std::vector<AdapterSettings> adapters{{"SimNetwork", true}, {"SimPartnerNetwork", false}};
  float latencyJitter = 0.25f;      // every load latency varies by up to this share either way; 0..1
  float networkErrors = 0.02f;      // share of ad requests that fail with a network error; 0..1
  ForcedLoad force = ForcedLoad::off;
  float closeDelay = 5.f;           // seconds on screen before a full-screen ad's close button shows
  float videoLength = 15.f;         // seconds of a rewarded video; its reward comes at the end
  float clickAway = 4.f;            // seconds the user spends outside the game after tapping an ad
  std::string currency = "USD";
  std::string rewardType = "Reward";
  double rewardAmount = 1;  // what a rewarded video's reward says it is worth; >= 0
  std::string consentTitle = "Your privacy";
  std::string consentText =
      "This game shows ads. With your consent our partners may use data from your device to choose "
      "them; without it you still see ads, chosen without that data. You can change your choice at "
      "any time in the privacy options.";
  FormatSettings banner{0.8f, 0.95f, 300.f, 60.f};
  FormatSettings mediumRectangle{1.f, 0.9f, 800.f, 60.f};
  FormatSettings interstitial{1.5f, 0.85f, 6000.f, 0.f};
  FormatSettings rewarded{2.f, 0.8f, 12000.f, 0.f};
  FormatSettings appOpen{1.2f, 0.85f, 4000.f, 0.f};

  FormatSettings& of(Format f);
  const FormatSettings& of(Format f) const;
};

// ---- the one description of every setting: the asset's fields (settings_asset.h), the overrides
// and the checks; each key is named after its member

using SettingMember = std::variant<float AdsSettings::*, double AdsSettings::*, bool AdsSettings::*,
                                   std::string AdsSettings::*, Region AdsSettings::*, ForcedLoad AdsSettings::*>;
struct SettingKey {
  const char* name;
  SettingMember member;
  double lo = 0, hi = 0;  // range of a number
};
struct FormatKey {
  const char* name;
  float FormatSettings::*member;
  float lo, hi;
};
struct FormatField {
  const char* name;  // as in the asset and before the '.' of an override
  Format format;
  FormatSettings AdsSettings::*member;
};

const std::vector<SettingKey>& settingKeys();
const std::vector<FormatKey>& formatKeys();
const std::vector<FormatField>& formatFields();

// Refuses the first value out of its range, as "fill of rewarded is 1.5, expected 0 to 1".
Status validate(const AdsSettings& s);

// Parsed "--ads" text: a list of key=value pairs separated by commas. A key is a setting
// ("region", "initFails", ...), "<format>.<key>" ("rewarded.fill") or a format key alone
// ("fill", "latency", ...), which sets it for every format.
class AdsOverrides {
 public:
  // Refuses the text with what is wrong with it; nothing is kept on error.
  Status parse(std::string_view text);
  // Sets the parsed values, in order (parse has checked every range).
  void apply(AdsSettings& s) const;
  bool empty() const { return setters_.empty(); }
  // The keys and what they take, for --help and the README.
  static std::string keyList();

 private:
  std::vector<std::function<void(AdsSettings&)>> setters_;
};

}  // namespace sf::ads
