/*
 * Checks how the ads settings are read from a JSON asset and how key=value overrides change them.
 * Tests that need an asset go through load(), which parses the overrides, reads the asset and
 * returns the error text beside the settings. An empty text means the settings were taken;
 * otherwise they must still hold what load() put there before reading. Override parsing is also
 * tested without an asset. Some expectations are literal values from the shipped asset, so editing
 * that asset can fail these tests.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "platform/ads/settings_asset.h"
#include "platform/data/registry.h"
#include "platform/engine/engine.h"
#include "tests/support/status.h"
#include "tests/support/fixture.h"

using namespace sf;
using namespace sf::ads;

namespace {

struct Loaded {
  std::string error;
  AdsSettings settings;
};

// Registry, engine and overrides are new on each call, so no case sees what an earlier one loaded.
// Empty overrides skip parse(), because parse() treats an empty text as an error.
Loaded load(const std::string& assetsDir, const std::string& overrides = "") {
  Registry reg;
  reg.add<AdsSimulation>();
  Engine engine;
  AdsOverrides o;
  Loaded out;
  if (!overrides.empty()) {
    // EXPECT, not ASSERT: a fatal assertion returns without a value, which does not compile in a
    // function that returns Loaded.
    EXPECT_TRUE(succeeded(o.parse(overrides)));
  }
  out.settings.region = Region::other;  // must stay as it is when the load fails
  Result<AdsSettings> read = loadAdsSettings(engine, assetsDir, o, kSettingsAsset, reg);
  // Read on success too: the tests take an empty message to mean that the load worked.
  out.error = read.error().message();
  if (read) out.settings = std::move(*read);
  return out;
}

}  // namespace

TEST(AdsSettings, TheShippedAssetSetsEverySettingAndPassesItsChecks) {
  const Loaded l = load(SHOPFLOOR_ASSETS);
  ASSERT_EQ(l.error, "");
  // load() presets the region to other, so eea can only have come from the read.
  EXPECT_EQ(l.settings.region, Region::eea);
  EXPECT_FLOAT_EQ(l.settings.rewarded.fill, 0.8f);
  EXPECT_EQ(l.settings.adapters.size(), 2u);
  // Designers see every setting in the file, not only the ones that differ from the code.
  std::ifstream in(std::string(SHOPFLOOR_ASSETS) + "/" + kSettingsAsset);
  // The last two arguments make parse() throw on bad JSON and skip comments in the file.
  const auto doc = nlohmann::json::parse(in, nullptr, true, true);
  const auto& fields = doc.at("fields");
  for (const SettingKey& k : settingKeys()) EXPECT_TRUE(fields.contains(k.name)) << k.name;
  for (const FormatField& f : formatFields()) {
    // Fatal, because the next loop indexes a const object, and nlohmann's const operator[] must
    // not be given a missing key.
    ASSERT_TRUE(fields.contains(f.name)) << f.name;
    for (const FormatKey& k : formatKeys()) EXPECT_TRUE(fields[f.name].contains(k.name)) << f.name << "." << k.name;
  }
  EXPECT_TRUE(fields.contains("adapters"));
}

TEST(AdsSettings, AWrongValueInTheAssetIsNamedAndNothingIsTaken) {
  struct Case {
    std::string fields;
    std::string error;  // a part of the error line
  };
  const Case cases[] = {
      {R"("rewarded": {"fill": 1.5})", "ads/simulation.json: fill of rewarded is 1.5, expected 0 to 1"},
      {R"("closeDelay": -1)", "ads/simulation.json: closeDelay is -1, expected 0 to 600"},
      {R"("adapters": [])", "ads/simulation.json: adapters is empty"},
      {R"("adapters": [{"name": "A"}, {"name": "A"}])", "adapter \"A\" is listed twice"},
      {R"("currency": "")", "currency is empty"},
      {R"("region": "mars")", "unknown AdsRegion \"mars\" (one of eea, other)"},
      {R"("fil": 1)", "fil"},
      {R"("initFails": "yes")", "initFails"},
  };
  for (const Case& c : cases) {
    // The process id keeps test processes running side by side apart. The cases in one process
    // share the folder, so it is removed before and after each.
    const std::string dir = (std::filesystem::temp_directory_path() / ("sf-ads-settings-" + std::to_string(::getpid()))).string();
    sf::test::removeFolder(dir);
    std::filesystem::create_directories(dir + "/ads");
    // The temporary stream closes at the end of this statement, so the file is complete before
    // load() opens it.
    std::ofstream(dir + "/ads/simulation.json") << R"({"type": "AdsSimulation", "fields": {)" << c.fields << "}}";
    const Loaded l = load(dir);
    // Not fatal, so a failing case still reaches the removal below and the remaining cases run.
    EXPECT_NE(l.error.find(c.error), std::string::npos) << c.fields << "\n  gave: " << l.error;
    EXPECT_EQ(l.settings.region, Region::other) << "the settings are left as they were";
    sf::test::removeFolder(dir);
  }
}

TEST(AdsSettings, OverridesSetOneFormatOrAllAndComeLast) {
  const Loaded l = load(SHOPFLOOR_ASSETS, "fill=0.5, latency=2,rewarded.fill=1,region=other,initFails=true,force=neither,"
                                         "currency=EUR,clickAway=0");
  ASSERT_EQ(l.error, "");
  for (const FormatField& f : formatFields()) {
    EXPECT_FLOAT_EQ((l.settings.*f.member).latency, 2.f) << f.name;
    // The plain fill=0.5 reaches every format, and rewarded.fill=1 replaces it for one: rewarded
    // ends at 1, the others at 0.5.
    EXPECT_FLOAT_EQ((l.settings.*f.member).fill, f.format == Format::rewarded ? 1.f : 0.5f) << f.name;
  }
  EXPECT_EQ(l.settings.region, Region::other);
  EXPECT_TRUE(l.settings.initFails);
  EXPECT_EQ(l.settings.force, ForcedLoad::neither);
  EXPECT_EQ(l.settings.currency, "EUR");
  EXPECT_FLOAT_EQ(l.settings.clickAway, 0.f);
  EXPECT_FLOAT_EQ(l.settings.videoLength, 15.f) << "what is not overridden comes from the asset";
  // Cash amounts are read whole, not rounded to a float's 24 bits.
  EXPECT_EQ(load(SHOPFLOOR_ASSETS, "rewardAmount=999999999").settings.rewardAmount, 999999999.0);
}

TEST(AdsSettings, ABadOverrideSaysWhatIsWrong) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"", "expected key=value pairs separated by commas"},
      {"fill", "\"fill\" is not key=value"},
      {"=3", "\"=3\" has no key"},
      {"fill=", "fill has no value"},
      {"fill=0.5,,latency=1", "an empty entry"},
      {"fill=0.5,", "an empty entry"},
      {"fil=1", "unknown key \"fil\"; the keys are:\n  region: eea, other\n"},
      {"fill=abc", "fill must be a number, got \"abc\""},
      {"fill=0.5x", "fill must be a number, got \"0.5x\""},
      {"latency=nan", "latency must be a number, got \"nan\""},
      {"fill=1.5", "fill is 1.5, expected 0 to 1"},
      // Past the range by less than a float's step: refused as given, not rounded into it.
      {"rewardAmount=1000000001", "rewardAmount is 1000000001, expected 0 to 1000000000"},
      {"rewarded.fill=1.00000001", "rewarded.fill is 1.00000001, expected 0 to 1"},
      {"rewarded.latency=-1", "rewarded.latency is -1, expected 0 to 600"},
      {"fill=0.5,fill=0.6", "fill is given twice"},
      {"region=mars", "region must be one of eea, other, got \"mars\""},
      {"initFails=yes", "initFails must be true or false, got \"yes\""},
      {"force=always", "force must be one of off, fill, noFill, networkError, invalidAdUnitId, neither, got \"always\""},
      {"popup.fill=1", "unknown format \"popup\" in popup.fill (one of banner, mediumRectangle, interstitial, rewarded, appOpen)"},
      {"banner.speed=1", "unknown key \"speed\" in banner.speed; a format takes latency, fill, valueMicros, refresh"},
      {"banner.region=eea", "unknown key \"region\" in banner.region"},
  };
  for (const Case& c : cases) {
    AdsOverrides o;
    // Gives the object something to lose: the bad text that follows must clear this entry too.
    // Earlier entries do not count as duplicates either, since the fill=1.5 row expects the range
    // error and not "given twice".
    ASSERT_TRUE(succeeded(o.parse("fill=0.1")));
    const std::string err = o.parse(c.text).error().message();
    // rfind from position 0 matches only at the start, so each row gives the beginning of the
    // message and the rest may follow.
    EXPECT_EQ(err.rfind(c.error, 0), 0u) << "\"" << c.text << "\" gave: " << err;
    EXPECT_TRUE(o.empty()) << "nothing is kept from a bad text: " << c.text;
  }
  // The help lists every key.
  const std::string help = AdsOverrides::keyList();
  // The two spaces and the colon tie the match to a key's own entry, as in "  region:", not to a
  // mention elsewhere in the help.
  for (const SettingKey& k : settingKeys()) EXPECT_NE(help.find(std::string("  ") + k.name + ":"), std::string::npos);
}
