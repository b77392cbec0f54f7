/*
 * Turns the command line into a filled RunOptions, or into an exit code to stop with. The options
 * are registered with CLI11 first, and their validators run inside its parse. Seed, times, date
 * and window size land in local variables and are converted into the caller's struct after the
 * parse. Rules that need several options, or that a validator does not cover, come last. A refusal
 * prints its reason to stderr and gives exit code 2, while help goes to stdout and gives 0.
 */
#include "app/options.h"

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include <charconv>
#include "app/session_tape.h"
#include "platform/ads/settings.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>

namespace sf {

namespace {

// --date: a local wall time that exists on this machine's clock.
std::string checkDate(const std::string& text) {
  const auto t = LocalTime::parse(text);
  if (!t) return "expected a local date and time YYYY-MM-DDTHH:MM (or YYYY-MM-DDTHH:MM:SS), got \"" + text + "\"";
  // A well-formed time can still fall into a gap: where the clocks jump from 02:00 to 03:00, 02:30
  // parses but has no instant.
  if (!exactInstant(*t)) return text + " does not exist in local time: the clock skips it";
  return {};
}

// A game time: a finite number, not below zero. CLI11's own check lets NaN through, and a run
// of NaN seconds never ends.
const CLI::Validator kGameTime(
    [](std::string& text) -> std::string {
      char* end = nullptr;
      const double v = std::strtod(text.c_str(), &end);
      // strtod stops at the first character it cannot use, so "10s" leaves end short of the text's
      // end and is refused. Empty text needs its own test: there end is the start, which is also
      // the end, and the value is 0. strtod accepts "nan" and "inf", hence isfinite.
      if (text.empty() || end != text.c_str() + text.size() || !std::isfinite(v) || v < 0)
        return "must be a finite number of 0 or more, not \"" + text + "\"";
      return {};
    },
    "TIME");

// A seed is a whole number that fits the generator's 64 bits; "-1" must not wrap round.
std::optional<unsigned long long> parseSeed(const std::string& text) {
  unsigned long long v = 0;
  const char* first = text.data();
  const char* last = first + text.size();
  // from_chars takes no sign and no leading space here, so "-1" fails. "12x" leaves end at the x,
  // and 18446744073709551616, one past the maximum, sets ec.
  const auto [end, ec] = std::from_chars(first, last, v);
  if (text.empty() || ec != std::errc() || end != last) return std::nullopt;
  return v;
}

int refuse(const std::string& why) {
  std::fprintf(stderr, "shopfloor: %s\nRun 'shopfloor --help' for the options.\n", why.c_str());
  return 2;
}

struct FileChecks {
  bool regularOnly = false;      // a FIFO would keep the run waiting for a reader; a device holds no rows
  bool folderCanBeMade = false;  // checked here where nothing opens the file before the run
};

// A file an option names for the run to write: a folder in its place is refused before anything runs.
CLI::Validator fileToWrite(std::string option, FileChecks checks) {
  return CLI::Validator(
      [option, checks](std::string& t) {
        std::error_code ec;
        const auto kind = std::filesystem::status(t, ec).type();
        if (kind == std::filesystem::file_type::directory) return t + " is a folder; " + option + " needs a file name";
        // A path that does not exist yet passes, since the run creates the file, and so does one
        // whose status cannot be had (ec is set).
        if (checks.regularOnly && !ec && kind != std::filesystem::file_type::regular &&
            kind != std::filesystem::file_type::not_found)
          return t + " is not a regular file; " + option + " needs a file name";
        // Folders still missing are made at the end, as the data folder's are: the nearest that
        // exists must be a folder.
        const std::filesystem::path folder = std::filesystem::path(t).parent_path();
        // Climbs to the nearest existing ancestor: for out/a/b.json with only out present, up goes
        // from out/a to out. A relative path with nothing present ends at the empty path, meaning
        // the current folder, and passes. The comparison with parent_path stops the climb at the
        // root, which is its own parent.
        std::filesystem::path up = folder;
        while (!up.empty() && !std::filesystem::exists(up, ec) && up != up.parent_path()) up = up.parent_path();
        if (checks.folderCanBeMade && !up.empty() && !std::filesystem::is_directory(up, ec))
          return "no folder " + folder.string() + " to hold " + t;
        return std::string();
      },
      "FILE");
}

}  // namespace

// The outputs are written only when both sides pass, so on false the caller's values stay as they
// were. The split is at the first x; a second one, as in 100x200x300, ends up in the height and
// fails its digit test.
bool parseWindowSize(const std::string& text, int& width, int& height) {
  const size_t x = text.find('x');
  if (x == std::string::npos || x == 0 || x + 1 >= text.size()) return false;
  auto side = [](const std::string& s, int& out) {
    // Five digits at most keep stoi from throwing on a number too large for int; 99999 still
    // converts and then fails the range.
    if (s.empty() || s.size() > 5 || s.find_first_not_of("0123456789") != std::string::npos) return false;
    out = std::stoi(s);
    return out >= 64 && out <= 8192;
  };
  int w = 0, h = 0;
  if (!side(text.substr(0, x), w) || !side(text.substr(x + 1), h)) return false;
  width = w;
  height = h;
  return true;
}

// CLI11 writes into o while it parses, so o may be partly filled when an exit code is returned.
std::optional<int> parseOptions(int argc, char** argv, RunOptions& o) {
  CLI::App app{"shopfloor - run a shopping mall: stock shelves, serve customers, grow the store."};
  app.set_help_flag("-h,--help", "Show the options and exit");
  app.add_flag("--headless", o.headless, "Run the frames without window or sound at a fixed frame rate");
  app.add_flag("--check-window", o.checkWindow, "Exit 0 when a window can be opened here, 1 (saying why) when not");
  app.add_flag("--autopilot", o.autopilot, "Let the player simulation play (progress each game minute)");
  app.add_option("--fps", o.fps, "Frames per second of a headless run (default 60)")->check(CLI::Range(1, 1000));
  auto* dataOpt = app.add_option("--data-dir", o.dataDir, "The private data folder for save files, preferences and the log");
  auto* assetsOpt = app.add_option("--assets", o.assetsDir, "Folder of the designer data (default: the shipped assets)");
  std::string seedText;
  auto* seedOpt = app.add_option("--seed", seedText, "Seed of the random generator, 0 to 18446744073709551615 (runs repeat exactly for a seed)");
  auto* sceneOpt = app.add_option("--scene", o.scene, "Scene to start in (default: the game's first scene)");
  // Both share o.seconds, where none means no limit, so they are read into locals; count() then
  // tells a given 0 from an absent option.
  double seconds = 0, minutes = 0;
  auto* secOpt = app.add_option("--seconds", seconds, "Game seconds to run, then exit cleanly")->check(kGameTime);
  auto* minOpt = app.add_option("--minutes", minutes, "Game minutes to run, then exit cleanly")->check(kGameTime);
  // Giving both is a parse error, so at most one of the two assignments to o.seconds below takes
  // effect.
  secOpt->excludes(minOpt);
  app.add_option("--speed", o.speed, "Game speed (1 = normal)")->check(CLI::Range(0.0, 100.0));
  // Written at the end: what cannot hold it is said now, not after the whole run. Its folder may
  // be one the run makes (the data folder), so a missing one is made then, not refused.
  auto* dumpOpt = app.add_option("--dump-state", o.dumpState, "At the end, write every object and behaviour field as JSON to FILE")
                      ->check(fileToWrite("--dump-state", {.folderCanBeMade = true}));
  auto* metricsOpt =
      app.add_option("--metrics", o.metrics,
                     "Write one CSV row per game minute to FILE: wallet, cash earned and spent and on what, customers, "
                     "queues, shelves, stocking, pads, levels, ads, tutorial (scripts/balance-report.sh draws it)")
          ->check(fileToWrite("--metrics", {.regularOnly = true}));
  app.add_option("--describe", o.describe,
                 "List the designer fields of the type TYPE (a behaviour, data asset or record of the designer "
                 "files) with their units and limits, and exit");
  app.add_option("--script", o.script, "Run a timed input script (see docs/options.md)")->check(CLI::ExistingFile);
  std::string date;
  auto* dateOpt = app.add_option("--date", date,
                                 "Local time the run's clock starts at, e.g. 2027-01-05T09:00 (default: now); it "
                                 "advances with the frames, unscaled by --speed")
                      ->check(CLI::Validator([](std::string& t) { return checkDate(t); }, "YYYY-MM-DDTHH:MM"));
  std::string windowSize;
  app.add_option("--window", windowSize,
                 "Size of the window in points, WIDTHxHEIGHT (default 960x540; 540x960 is a portrait phone)")
      ->check(CLI::Validator(
          [](std::string& t) {
            int w = 0, h = 0;
            return parseWindowSize(t, w, h) ? std::string() : "expected WIDTHxHEIGHT, each 64 to 8192, got \"" + t + "\"";
          },
          "WxH"));
  app.add_option("--screenshot", o.screenshot, "When a window run ends, write its last frame to FILE as a PNG");
  app.add_option("--ads", o.ads,
                 "Change the simulated ads SDK's settings (assets/ads/simulation.json) for this run, as "
                 "key=value,... (e.g. fill=0.5,latency=2). The keys:\n" + ads::AdsOverrides::keyList())
      ->check([](const std::string& text) { return ads::AdsOverrides().parse(text).error().message(); });
  // Adds its options now but returns a check to call later, since their values are only there once
  // the parse is done.
  const auto sessionCheck = addSessionOptions(app, o);
  app.footer(
      "Ads: the game's ads run on a simulated phone ads SDK: a consent form where consent applies (region=eea), "
      "ad requests that take their latency in real time and fill or fail at the rates of "
      "assets/ads/simulation.json, one full-screen ad at a time with a close button after closeDelay seconds "
      "(the game stands still under it), rewarded videos that reward after videoLength seconds, banner views at "
      "their anchors. Its chance comes from a generator of its own seeded from --seed; the published test ad "
      "units (sim-test/...) always fill. A headless run without --autopilot closes full-screen ads once it can; "
      "script commands: consent accept|decline, closead, background, foreground.");
  // CallForHelp derives from ParseError, so its handler must come first; otherwise --help would
  // end as a refusal with code 2.
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    std::fputs(app.help().c_str(), stdout);
    return 0;
  } catch (const CLI::ParseError& e) {
    return refuse(e.what());
  }
  // An empty value would quietly mean the default (for --data-dir the real user folder).
  for (const auto* opt : {dataOpt, assetsOpt, sceneOpt, dumpOpt, metricsOpt})
    if (opt->count() && opt->as<std::string>().empty()) return refuse(opt->get_name() + " needs a value, not \"\"");
  if (seedOpt->count()) {
    o.seed = parseSeed(seedText);
    if (!o.seed)
      return refuse(fmt::format("--seed must be a whole number from 0 to {}, not \"{}\"",
                                std::numeric_limits<unsigned long long>::max(), seedText));
  }
  if (Status st = sessionCheck(); !st) return refuse(st.error().message());
  if (secOpt->count()) o.seconds = seconds;
  // kGameTime checked the minutes, not the product: 1e308 minutes are finite, but times 60 they
  // overflow to infinity, which the isfinite test below refuses.
  if (minOpt->count()) o.seconds = minutes * 60.0;
  if (dateOpt->count()) o.date = LocalTime::parse(date);
  if (!windowSize.empty()) parseWindowSize(windowSize, o.windowWidth, o.windowHeight);
  if (!o.screenshot.empty() && o.headless) return refuse("--screenshot needs a window; it cannot be used with --headless");
  if (o.seconds && !std::isfinite(*o.seconds)) return refuse("--minutes is too large");
  // NaN passes the range check above, as it is neither below 0 nor above 100.
  if (!std::isfinite(o.speed)) return refuse("--speed must be a number");
  return std::nullopt;
}

}  // namespace sf
