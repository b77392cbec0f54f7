#include "app/options.h"

#include <CLI/CLI.hpp>

#include "platform/ads/settings.h"

#include <cmath>
#include <cstdio>

namespace sf {

namespace {

// --date: a local wall time that exists on this machine's clock.
std::string checkDate(const std::string& text) {
  const auto t = LocalTime::parse(text);
  if (!t) return "expected a local date and time YYYY-MM-DDTHH:MM (or YYYY-MM-DDTHH:MM:SS), got \"" + text + "\"";
  if (!exactInstant(*t)) return text + " does not exist in local time: the clock skips it";
  return {};
}

}  // namespace

std::optional<int> parseOptions(int argc, char** argv, RunOptions& o) {
  CLI::App app{"shopfloor - run a shopping mall: stock shelves, serve customers, grow the store."};
  app.set_help_flag("-h,--help", "Show the options and exit");
  app.add_flag("--headless", o.headless, "Run the frames without window or sound at a fixed frame rate");
  app.add_flag("--check-window", o.checkWindow, "Exit 0 when a window can be opened here, 1 (saying why) when not");
  app.add_flag("--autopilot", o.autopilot, "Let the player simulation play (progress each game minute)");
  app.add_option("--fps", o.fps, "Frames per second of a headless run (default 60)")->check(CLI::Range(1, 1000));
  app.add_option("--data-dir", o.dataDir, "The private data folder for save files, preferences and the log");
  app.add_option("--assets", o.assetsDir, "Folder of the designer data (default: the shipped assets)");
  unsigned long long seed = 0;
  auto* seedOpt = app.add_option("--seed", seed, "Seed of the random generator (runs repeat exactly for a seed)");
  app.add_option("--scene", o.scene, "Scene to start in (default: the game's first scene)");
  double seconds = 0, minutes = 0;
  auto* secOpt = app.add_option("--seconds", seconds, "Game seconds to run, then exit cleanly")->check(CLI::NonNegativeNumber);
  auto* minOpt = app.add_option("--minutes", minutes, "Game minutes to run, then exit cleanly")->check(CLI::NonNegativeNumber);
  secOpt->excludes(minOpt);
  app.add_option("--speed", o.speed, "Game speed (1 = normal)")->check(CLI::Range(0.0, 100.0));
  app.add_option("--dump-state", o.dumpState, "At the end, write every object and behaviour field as JSON to FILE");
  app.add_option("--script", o.script, "Run a timed input script (see README)")->check(CLI::ExistingFile);
  std::string date;
  auto* dateOpt = app.add_option("--date", date,
                                 "Local time the run's clock starts at, e.g. 2027-01-05T09:00 (default: now); it "
                                 "advances with the frames, unscaled by --speed")
                      ->check(CLI::Validator([](std::string& t) { return checkDate(t); }, "YYYY-MM-DDTHH:MM"));
  app.add_option("--ads", o.ads,
                 "Change the simulated ads SDK's settings (assets/ads/simulation.json) for this run, as "
                 "key=value,... (e.g. fill=0.5,latency=2). The keys:\n" + ads::AdsOverrides::keyList())
      ->check([](const std::string& text) { return ads::AdsOverrides().parse(text); });
  app.footer(
      "Ads: the game's ads run on a simulated phone ads SDK: a consent form where consent applies (region=eea), "
      "ad requests that take their latency in real time and fill or fail at the rates of "
      "assets/ads/simulation.json, one full-screen ad at a time with a close button after closeDelay seconds "
      "(the game stands still under it), rewarded videos that reward after videoLength seconds, banner views at "
      "their anchors. Its chance comes from a generator of its own seeded from --seed; the published test ad "
      "units (sim-test/...) always fill. A headless run without --autopilot closes full-screen ads once it can; "
      "script commands: consent accept|decline, closead, background, foreground.");
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    std::fputs(app.help().c_str(), stdout);
    return 0;
  } catch (const CLI::ParseError& e) {
    std::fprintf(stderr, "shopfloor: %s\nRun 'shopfloor --help' for the options.\n", e.what());
    return 2;
  }
  if (seedOpt->count()) o.seed = seed;
  if (secOpt->count()) o.seconds = seconds;
  if (minOpt->count()) o.seconds = minutes * 60.0;
  if (dateOpt->count()) o.date = LocalTime::parse(date);
  if (!std::isfinite(o.speed)) {
    std::fprintf(stderr, "shopfloor: --speed must be a number\n");
    return 2;
  }
  return std::nullopt;
}

}  // namespace sf
