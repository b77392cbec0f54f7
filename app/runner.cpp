#include "app/runner.h"

// Index
//   texts             the summary's clocks and wrapped lines, --describe
//   setUpGame         the services, scenes and ads a run needs, window or not
//   RunSummary        what an autopilot run did, and its one printer
//   GameRun::State    one run: start (options, folders, window, scene, autopilot), frame,
//                     progress lines, finish (screenshot, summary, exit code, dump)
//   runGame           start, the frames, finish

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "ads/mobile_ads_manager.h"
#include "app/ads_verbs.h"
#include "app/metrics.h"
#include "app/script.h"
#include "app/session_tape.h"
#include "app/walk_verb.h"
#include "autopilot/ad_watcher.h"
#include "autopilot/autopilot.h"
#include "autopilot/spending.h"
#include "checkout/invariants.h"
#include "platform/ads/settings_asset.h"
#include "platform/ads/simulated.h"
#include "platform/data/dump.h"
#include "platform/data/loader.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/nav/nav_world.h"
#include "platform/notify/notifications.h"
#include "platform/render/screen_covers.h"
#include "platform/save/file_io.h"
#include "platform/services/clock.h"
#include "platform/services/data_folder.h"
#include "platform/services/dump_state.h"
#include "platform/services/headless.h"
#include "platform/services/save_warning.h"
#include "platform/ui/popups.h"
#include "platform/ui/sprite.h"
#include "state/game_manager.h"
#include "state/inventory.h"
#include "state/saving.h"
#include "state/stats.h"

#ifdef SHOPFLOOR_WINDOW
#include "platform/render/sdl_audio.h"
#include "platform/render/window.h"
#endif

#ifndef SHOPFLOOR_ASSETS_DIR
// A relative fallback, looked up from the working directory, for builds that do not set the
// folder.
#define SHOPFLOOR_ASSETS_DIR "assets"
#endif

namespace sf {

namespace {
// The handler does no more than set this flag. The loop reads it between frames, so an interrupted
// run still finishes its frame, its saves and its summary.
std::atomic<bool> g_interrupted{false};
void onSignal(int) { g_interrupted = true; }

std::string join(const std::vector<std::string>& v) {
  std::string out;
  for (auto& s : v) out += (out.empty() ? "" : ", ") + s;
  return out;
}

std::string clockText(double seconds) {
  // Rounds to the nearest second before splitting: 59.6 gives "01:00" and 3725.6 gives "1:02:06".
  // Hours appear from 3600 seconds on.
  const int t = int(seconds + 0.5);
  return t >= 3600 ? fmt::format("{}:{:02}:{:02}", t / 3600, t / 60 % 60, t % 60) : fmt::format("{:02}:{:02}", t / 60, t % 60);
}

std::string tutorialText(const Ledger& l) {
  if (l.tutorialTasks == 0) return "no tutorial";
  return fmt::format("tutorial {}/{}", l.tutorialAt, l.tutorialTasks);
}

// Progress and summary lines fit a terminal of this width.
constexpr std::size_t kColumns = 100;

// A line cut to `width` columns, its end marked; the lines are ASCII.
std::string fitted(const std::string& line, std::size_t width) {
  return line.size() <= width ? line : line.substr(0, width - 3) + "...";
}

// "summary: <head>" then the items, as many lines as they take at `width` columns.
void printWrapped(const std::string& head, const std::vector<std::string>& items, std::size_t width) {
  std::string line = "summary: " + head;
  bool first = true;
  for (const std::string& item : items) {
    const std::string sep = first ? " " : ", ";
    if (!first && line.size() + sep.size() + item.size() + 1 > width) {
      std::printf("%s,\n", line.c_str());
      line = "summary:   " + item;
    } else {
      line += sep + item;
    }
    first = false;
  }
  std::printf("%s\n", fitted(line, width).c_str());
}
}  // namespace

int describeDesignerType(const std::string& name) {
  const Registry& reg = Registry::global();
  if (const TypeInfo* t = reg.find(name)) {
    std::fputs(describeType(*t, reg).c_str(), stdout);
    return 0;
  }
  std::vector<std::string> names;
  for (const TypeInfo* t : reg.types()) names.push_back(t->name);
  std::fprintf(stderr, "shopfloor: --describe: no type \"%s\"; the types are: %s\n", name.c_str(), join(names).c_str());
  return 2;
}

std::string defaultAssetsDir() {
  // The environment variable wins over the folder built into the program.
  if (const char* env = std::getenv("SHOPFLOOR_ASSETS")) return env;
  return SHOPFLOOR_ASSETS_DIR;
}

std::string firstScene(const Engine& engine) {
  // The game opens on its splash; builds without the front end start in the play scene.
  for (const char* name : {"Splash", "MainMenu", "Gameplay"})
    if (engine.hasScene(name)) return name;
  // With none of the known names the first registered scene is taken; an engine without scenes
  // gives an empty name.
  const auto names = engine.sceneNames();
  return names.empty() ? "" : names.front();
}

Status setUpGame(Engine& engine, const GameSetup& setup) {
  registerWalkVerb();
  std::shared_ptr<DataFolder> folder;
  folder = std::make_shared<DataFolder>(setup.dataDir.empty() ? DataFolder::defaultPath() : setup.dataDir);
  if (!folder->ensure()) return Error("the data folder " + folder->path() + " cannot be created");
  installHeadlessServices(engine, folder);
  if (setup.clockAt || setup.date) {
    const int64_t start = setup.clockAt ? *setup.clockAt : toInstant(*setup.date);
    engine.setService<Clock>(std::make_shared<SimulatedClock>(engine, start));
  }
  installNotifications(engine, folder.get());
  addServiceStateToDumps();
  addAdsToServiceDumps();
  auto cache = std::make_shared<CacheFolder>(setup.cacheDir.empty() ? CacheFolder::defaultPath() : setup.cacheDir);
  engine.setService<CacheFolder>(cache);
  engine.setService<CacheStore>(cache);
  installNavigation(engine);
  if (!std::filesystem::is_directory(setup.assetsDir)) return Error("no designer data at " + setup.assetsDir);
  registerSceneFiles(engine, setup.assetsDir);
  engine.setService<SpriteLibrary>(std::make_shared<SpriteLibrary>(engine, setup.assetsDir));
  installPopups(engine);
  engine.registerAlias("GamePlay", "Gameplay");
  // The ads SDK draws from a generator of its own, seeded from the game's seed.
  ads::AdsOverrides overrides;
  if (!setup.ads.empty())
    if (Status st = overrides.parse(setup.ads); !st) return Error("--ads: " + st.error().message());
  ads::AdsSettings adsSettings;
  if (std::filesystem::exists(setup.assetsDir + "/" + ads::kSettingsAsset)) {
    Result<ads::AdsSettings> read = ads::loadAdsSettings(engine, setup.assetsDir, overrides);
    if (!read) return Error("the ads settings cannot be read: " + read.error().message());
    adsSettings = std::move(*read);
  } else {
    Log::infof("no {} in the designer data: the simulated ads SDK keeps its built-in settings", ads::kSettingsAsset);
    overrides.apply(adsSettings);
  }
  ads::installSimulatedAds(engine,
                           std::make_shared<ads::SimulatedAds>(engine, adsSettings, engine.random().seed(), folder.get()));
  // The widgets keep clear of the banner, in a window or not, so a replay lays them out alike.
  engine.setService<ScreenCovers>(std::make_shared<AdBannerCovers>(engine));
  engine.setService<ScreenLayoutCache>(std::make_shared<ScreenLayoutCache>());
  engine.setService<SaveWarning>(std::make_shared<SaveWarning>());
  registerAdsScriptVerbs();
  return {};
}

// What a run with the autopilot did, as the summary at its end tells it.
struct RunSummary {
  double gameSeconds = 0, wallSeconds = 0;
  int walletBefore = 0, walletAfter = 0;
  StoreStats store;
  long long earned = 0, spent = 0;  // in this run
  Ledger ledger;
  MenuCounts menus;
  int adsShown = 0, closedEarly = 0, rewards = 0;
  int courierOffers = 0, courierTaken = 0;
  save::SaveHealth saves;
};

// The summary's lines, each "summary: ...", within the terminal's columns.
void printSummary(const RunSummary& r) {
  const StoreStats& st = r.store;
  const Ledger& l = r.ledger;
  const MenuCounts& m = r.menus;
  std::string days;
  for (int d : m.days) days += (days.empty() ? " (day " : ", ") + std::to_string(d);
  if (!days.empty()) days += ")";
  std::printf("summary: %.1f game minutes in %.1f s (%.0fx real time); wallet %d -> %d\n", r.gameSeconds / 60,
              r.wallSeconds, r.wallSeconds > 0 ? r.gameSeconds / r.wallSeconds : 0.0, r.walletBefore, r.walletAfter);
  std::printf("summary: customers served %d, gave up %d, stocked %d, cash pieces collected %d\n", st.served, st.gaveUp,
              st.stocked, st.collected);
  std::printf("summary: earned %lld, spent %lld; bought in this run: pads %d, staff %d, levels %d\n", r.earned, r.spent,
              int(l.opened.size()), l.hired, l.levels);
  std::printf("summary: open now: pads %d of %d, staff %d of %d, levels %d of %d\n", l.padsOpen, l.padsTotal,
              l.staffHired, l.staffTotal, l.levelsNow, l.levelsTotal);
  std::printf("summary: full-screen ads shown %d (rewarded closed early %d), rewards %d, station videos %d\n", r.adsShown,
              r.closedEarly, r.rewards, l.stationVideos);
  std::printf("summary: menus: %d visits (%d from play), plays %d, skins bought %d, settings changed %d, videos %d\n",
              m.visits, m.returns, m.plays, m.skinsBought, m.settingsChanged, m.videos);
  std::printf("summary: daily reward: days claimed %zu%s\n", m.days.size(), days.c_str());
  if (r.saves.failedWrites)
    std::printf("summary: saves failed: %llu (files not saved at the end: %zu)\n",
                static_cast<unsigned long long>(r.saves.failedWrites), r.saves.unsavedFiles);
  std::printf("summary: courier: %d visits%s, offers answered %d (taken %d), gifts %d (%d cash)\n", l.courierVisits,
              l.courierFirst ? (" (the first at " + clockText(*l.courierFirst) + ")").c_str() : "", r.courierOffers,
              r.courierTaken, l.courierGifts, l.courierCash);
  std::vector<std::string> opened;
  for (const Ledger::Opened& o : l.opened) opened.push_back(o.pad + " " + clockText(o.at));
  if (opened.empty()) opened.push_back("none");
  printWrapped("pads opened at:", opened, kColumns);
  if (l.tutorialDone)
    std::printf("summary: the tutorial completed at %s\n", clockText(*l.tutorialDone).c_str());
  else
    std::printf("summary: the tutorial %s\n", l.tutorialComplete ? "was completed before this run"
                                               : l.tutorialTasks ? ("is not completed: " + tutorialText(l)).c_str()
                                                                  : "is not in this scene");
}

// One run's state, kept together so that a browser can drive its frames one callback at a time.
// The members are in the order the run sets them up, so they go in reverse.
struct GameRun::State {
  RunOptions o;
  SessionTape tape;  // --record, --replay
  std::unique_ptr<MetricsFile> metrics;
  std::string dataDir;
  std::string assetsDir;
  // One game per data folder: two would each write the files over the other's. Held until the
  // run is over, the engine's last saves included.
  std::optional<FolderLock> folderLock;
  Engine engine;
  std::string scene;
  InputScript script;
  bool windowed = false;
#ifdef SHOPFLOOR_WINDOW
  std::unique_ptr<Window> window;
  std::chrono::steady_clock::time_point lastFrame;
#endif
  std::unique_ptr<Autopilot> pilot;
  std::vector<std::string> broken;
  bool screenshotFailed = false;
  std::unique_ptr<AdWatcher> patient;
  // The balance play started with: a run that opens on the menus has none until play begins.
  std::optional<int> walletAtStart;
  // What was earned and spent before the wallet was first read (a prize claimed in the menu)
  // is in that first figure already; the summary counts from there.
  long long earnedBefore = 0, spentBefore = 0;
  float dt = 1.f / 60.f;
  double nextReport = 60;
  std::chrono::steady_clock::time_point wallStart;

  explicit State(RunOptions options) : o(std::move(options)) {}

  std::optional<int> start();
  bool frame();
  int finish(RunReport* report);

  int wallet() {
    if (GameManager::instance) return GameManager::instance->playerCoins;
    // In the menus: the wallet as they last read or changed it.
    const auto* w = engine.assets().findAs<InventoryObject>("inventory/wallet.json");
    return w ? w->firstAmount() : 0;
  }
  void noteWalletAtStart() {
    if (!walletAtStart && GameManager::instance) {
      walletAtStart = wallet();
      earnedBefore = storeStats(engine).earnedInPlay();
      spentBefore = storeStats(engine).spentTotal();
    }
  }
  void progress();
  // The figures of the summary, with the autopilot at the controls.
  RunSummary summary(double wallSeconds) {
    RunSummary r;
    r.gameSeconds = engine.now();
    r.wallSeconds = wallSeconds;
    r.walletAfter = wallet();
    r.walletBefore = walletAtStart.value_or(r.walletAfter);
    r.store = storeStats(engine);
    r.earned = r.store.earnedInPlay() - earnedBefore;
    r.spent = r.store.spentTotal() - spentBefore;
    r.ledger = pilot->ledger();
    r.menus = pilot->menus().counts();
    r.adsShown = pilot->ads().adsShown();
    r.closedEarly = pilot->ads().closedEarly();
    r.rewards = pilot->ads().rewards();
    r.courierOffers = pilot->courierOffers();
    r.courierTaken = pilot->courierTaken();
    r.saves = save::saveHealth();
    return r;
  }
  // What ends a run before its time: a file that could not be read, a standard error that
  // cannot be written (the run would go on unheard), and under the autopilot a scene that did
  // not load (nobody is there to try again).
  std::string stoppedBy;
  int stopCode = 0;
  bool mustStop() {
    if (const std::optional<Error> why = save::writingStopped()) {
      stopCode = kExitUnreadable;
      stoppedBy = why->message() + "; nothing more was written, so the files stay as they are";
    } else if (const std::optional<std::string> why = Log::stderrFailure()) {
      stopCode = 1;
      stoppedBy = "cannot write to standard error: " + *why;
    } else if (o.autopilot && engine.failedLoad()) {
      stopCode = 1;
      stoppedBy = engine.failedLoad()->message();
    }
    return stopCode != 0;
  }
  // A file of the player's that could not be read stops the game before it writes anything.
  static bool unreadable() {
    const std::optional<Error> why = save::writingStopped();
    if (why)
      std::fprintf(stderr, "shopfloor: stopped: %s; nothing more was written, so the files stay as they are\n",
                   why->message().c_str());
    return bool(why);
  }
  // With the game stopped (speed 0) the run is measured in real frame time instead.
  double clock() const { return o.speed > 0 ? engine.now() : engine.time().unscaledTime; }
};

std::optional<int> GameRun::State::start() {
  if (o.checkWindow) {
#ifdef SHOPFLOOR_WINDOW
    Engine probe;
    Window w(probe);
    const Status st = w.open();
    w.close();
#else
    const Status st = Error("this build has no window");
#endif
    if (!st) std::fprintf(stderr, "shopfloor: no window: %s\n", st.error().message().c_str());
    return st ? 0 : 1;
  }
  if (!o.describe.empty()) return describeDesignerType(o.describe);
  if (auto code = tape.prepare(o)) return *code;
  // Before anything runs: a run whose figures cannot be kept is not worth starting.
  if (!o.metrics.empty()) {
    Result<std::unique_ptr<MetricsFile>> opened = MetricsFile::open(o.metrics);
    if (!opened) {
      std::fprintf(stderr, "shopfloor: %s\n", opened.error().message().c_str());
      return 2;
    }
    metrics = std::move(*opened);
  }
  dataDir = o.dataDir.empty() ? DataFolder::defaultPath() : o.dataDir;
  {
    DataFolder folder(dataDir);
    if (!folder.ensure()) {
      std::fprintf(stderr, "shopfloor: the data folder %s cannot be created\n", folder.path().c_str());
      return 1;
    }
    bool inUse = false;
    Result<FolderLock> lock = FolderLock::take(folder.path(), &inUse);
    if (!lock) {
      std::fprintf(stderr, "shopfloor: %s%s\n", lock.error().message().c_str(),
                   inUse ? "; this one stops without touching it" : "");
      return inUse ? kExitFolderInUse : 1;
    }
    folderLock.emplace(std::move(*lock));
    if (!Log::openFile(folder.path() + "/shopfloor.log"))
      std::fprintf(stderr, "shopfloor: the log file in %s cannot be opened\n", folder.path().c_str());
  }
#ifndef SHOPFLOOR_WINDOW
  if (!o.headless) Log::info("no window in this build: running headless");
#endif
  // With the autopilot or in a window the game's own lines go to the log file; the terminal shows
  // progress and the errors someone must act on. A page has no terminal: its console, which only
  // a developer opens, keeps every line.
#ifdef __EMSCRIPTEN__
  constexpr bool kConsole = true;
#else
  constexpr bool kConsole = false;
#endif
  if (o.autopilot || (!o.headless && !kConsole)) Log::setStderrErrorsOnly(true);

  if (o.seed) engine.random().setSeed(*o.seed);
  assetsDir = o.assetsDir.empty() ? defaultAssetsDir() : o.assetsDir;
  if (Status st = setUpGame(engine, {assetsDir, dataDir, o.date, o.ads, tape.clockAt(), o.cacheDir}); !st) {
    std::fprintf(stderr, "shopfloor: %s\n", st.error().message().c_str());
    return 1;
  }
  if (unreadable()) return kExitUnreadable;
  scene = o.scene.empty() ? firstScene(engine) : o.scene;
  if (!engine.hasScene(scene)) {
    std::fprintf(stderr, "shopfloor: unknown scene \"%s\"; the scenes are: %s\n", scene.c_str(),
                 join(engine.sceneNames()).c_str());
    return 2;
  }

  if (!o.script.empty()) {
    if (Status st = script.load(o.script); !st) {
      std::fprintf(stderr, "shopfloor: %s\n", st.error().message().c_str());
      return 2;
    }
  }

#ifdef SHOPFLOOR_WINDOW
  // The window and its sound open before the first scene, so that what it plays at once is heard.
  if (!o.headless) {
    window = std::make_unique<Window>(engine);
    WindowOptions shown;
    shown.width = o.windowWidth;
    shown.height = o.windowHeight;
    tape.adjust(shown);
    if (Status st = window->open(shown); !st) {
      std::fprintf(stderr, "shopfloor: no window (%s): running headless\n", st.error().message().c_str());
      window.reset();
    } else {
      windowed = true;
      // A window run keeps the machine's time unless a date was asked for.
      if (!o.date && !tape.clockAt()) engine.setService<Clock>(std::make_shared<SystemClock>());
      if (Status st = installWindowAudio(engine, assetsDir); !st)
        Log::infof("no sound ({}): playing silent", st.error().message());
    }
  }
#endif

  std::optional<Vec2> shownIn;
#ifdef SHOPFLOOR_WINDOW
  if (window) shownIn = Vec2(window->canvas().windowWidth, window->canvas().windowHeight);
#endif
  if (auto code = tape.start(engine, scene, shownIn)) return *code;
  tape.beforeScene();
  if (Status st = engine.loadScene(scene); !st) {
    std::fprintf(stderr, "shopfloor: scene \"%s\" cannot be loaded: %s\n", scene.c_str(),
                 st.error().message().c_str());
    return 1;
  }
  if (unreadable()) return kExitUnreadable;
  if (!o.script.empty()) script.attach(engine);
  tape.sceneLoaded();

  std::signal(SIGINT, onSignal);
  std::signal(SIGTERM, onSignal);
  engine.setSpeed(o.speed);

  if (o.autopilot) {
    pilot = std::make_unique<Autopilot>(engine);
    pilot->attach();
    watchInvariants(engine, [this](const std::vector<std::string>& problems) {
      if (broken.empty()) broken = problems;
    });
    pilot->onStall([this](const std::string& why) {
      if (broken.empty()) broken = {why};
    });
    pilot->menus().onEvent([this](const std::string& what) {
      const int t = int(engine.now() + 0.5);
      std::printf("%s\n", fitted(fmt::format("[{:02}:{:02}] menus: {}", t / 60, t % 60, what), kColumns).c_str());
      std::fflush(stdout);
    });
  }
  // Headless without the autopilot nobody is there to close a full-screen ad, and the game
  // stands still under one: a patient user closes each once it can be closed (a rewarded video
  // at its reward). A script that closes ads itself ("closead") does so until it ends.
  if (!o.autopilot && !windowed && !tape.replaying()) {
    patient = std::make_unique<AdWatcher>(engine, AdWatcherOptions{false, 0.f, false}, engine.random().seed());
    const bool scriptCloses = scriptClosesAds(script);
    patient->attach([this, scriptCloses] { return !scriptCloses || script.finished(); });
  }
  noteWalletAtStart();

  dt = 1.f / float(o.fps);
  Log::infof("playing \"{}\"{}; the clock reads {}", scene, o.seconds ? fmt::format(" for {} game seconds", *o.seconds) : "",
             engine.service<Clock>()->localNow().text());
  wallStart = std::chrono::steady_clock::now();
#ifdef SHOPFLOOR_WINDOW
  lastFrame = std::chrono::steady_clock::now();
#endif
  return std::nullopt;
}

void GameRun::State::progress() {
  const int t = int(engine.now() + 0.5);
  if (pilot) {
    const StoreStats& st = storeStats(engine);
    const Ledger& l = pilot->ledger();
    // What a reader follows minute by minute, in one terminal line; the rest is in the summary.
    const std::string lost = st.gaveUp ? fmt::format(", lost {}", st.gaveUp) : "";
    // The floor's figures while in play; the menus have none.
    const std::string floor = l.padsTotal ? fmt::format(", pads {}/{}, staff {}, levels {}", l.padsOpen, l.padsTotal,
                                                        l.staffHired, l.levelsNow)
                                          : "";
    const std::string tutorial = l.tutorialTasks && !l.tutorialComplete ? ", " + tutorialText(l) : "";
    const std::string line = fmt::format("[{:02}:{:02}] wallet {}, served {}{}{}{}; {}", t / 60, t % 60, wallet(),
                                         st.served, lost, floor, tutorial, pilot->describe());
    std::printf("%s\n", fitted(line, kColumns).c_str());
    std::fflush(stdout);
  } else {
    Log::infof("[{:02}:{:02}] scene {}, {} objects", t / 60, t % 60, engine.scene() ? engine.scene()->name() : "-",
               engine.allObjects().size());
  }
}

bool GameRun::State::frame() {
  if (engine.quitRequested() || g_interrupted || !broken.empty() || mustStop()) return false;
  if (o.seconds && clock() + 1e-9 >= *o.seconds) return false;
  float frameDt = dt;
#ifdef SHOPFLOOR_WINDOW
  if (window) {
    // Closing the window ends the run like the end of its time.
    if (!window->pollEvents()) return false;
    const auto now = std::chrono::steady_clock::now();
    frameDt = std::chrono::duration<float>(now - lastFrame).count();
    lastFrame = now;
  }
#endif
  if (!tape.beginFrame(frameDt)) return false;
  engine.frame(frameDt);
  if (auto* w = engine.service<SaveWarning>()) w->update(engine.time().unscaledTime);
  if (metrics) metrics->afterFrame(engine);
  noteWalletAtStart();
  tape.endFrame();
  if (engine.now() + 1e-9 >= nextReport) {
    progress();
    nextReport += 60;
  }
#ifdef SHOPFLOOR_WINDOW
  if (window) window->draw();
#endif
  return true;
}

int GameRun::State::finish(RunReport* report) {
#ifdef SHOPFLOOR_WINDOW
  if (window && !o.screenshot.empty()) {
    window->render();
    if (Status st = window->saveScreenshot(o.screenshot); !st) {
      std::fprintf(stderr, "shopfloor: no screenshot: %s\n", st.error().message().c_str());
      screenshotFailed = true;
    }
  }
#endif
  if (!o.screenshot.empty() && !windowed) {
    std::fprintf(stderr, "shopfloor: no screenshot: the run had no window\n");
    screenshotFailed = true;
  }
  if (!stopCode) mustStop();  // the last frame's
  if (!engine.quitRequested()) engine.quit();
  const int tapeCode = tape.finish();
  saving::finishWrites();  // the run ends with its saves on disk, and its time counts them
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
  Log::infof("stopped after {:.1f} game seconds, {} frames", engine.now(), engine.time().frame);
  if (pilot) printSummary(summary(wall));
  if (report) *report = {engine.now(), wall, storeStats(engine).served, broken};
  int code = screenshotFailed ? 1 : 0;
  if (stopCode) {
    // Where standard error cannot take it, the log file keeps it.
    if (Log::stderrFailure())
      Log::errorf("shopfloor: stopped: {}", stoppedBy);
    else
      std::fprintf(stderr, "shopfloor: stopped: %s\n", stoppedBy.c_str());
    code = stopCode;
  }
  if (!broken.empty()) {
    std::fprintf(stderr, "shopfloor: the store broke its own rules at %.2f s:\n", engine.now());
    for (const auto& b : broken) std::fprintf(stderr, "  %s\n", b.c_str());
    code = 3;
  }
  // A run that played on while its saves failed did not keep its progress: not a success.
  const save::SaveHealth saves = save::saveHealth();
  if (auto* w = engine.service<SaveWarning>()) w->update(engine.time().unscaledTime, saves);
  if (saves.failedWrites) {
    if (!pilot)
      std::fprintf(stderr, "shopfloor: saves failed: %llu (files not saved at the end: %zu)\n",
                   static_cast<unsigned long long>(saves.failedWrites), saves.unsavedFiles);
    if (saves.unsavedFiles && code == 0) code = kExitSavesFailed;
  }
  if (code == 0) code = tapeCode;
  if (metrics)
    if (Status st = metrics->close(); !st) {
      std::fprintf(stderr, "shopfloor: %s\n", st.error().message().c_str());
      if (code == 0) code = 1;
    }

  if (!o.dumpState.empty()) {
    std::error_code ec;
    if (const auto folder = std::filesystem::path(o.dumpState).parent_path(); !folder.empty())
      std::filesystem::create_directories(folder, ec);
    std::ofstream out(o.dumpState, std::ios::binary | std::ios::trunc);
    out << dumpState(engine).dump(2) << "\n";
    if (!out) {
      std::fprintf(stderr, "shopfloor: cannot write %s\n", o.dumpState.c_str());
      return 1;
    }
  }
  Log::closeFile();
  return code;
}


GameRun::GameRun(const RunOptions& options) : s_(std::make_unique<State>(options)) {}
GameRun::~GameRun() = default;
std::optional<int> GameRun::start() { return s_->start(); }
bool GameRun::frame() { return s_->frame(); }
int GameRun::finish(RunReport* report) { return s_->finish(report); }
Engine& GameRun::engine() { return s_->engine; }
bool GameRun::windowed() const { return s_->windowed; }

int runGame(const RunOptions& options, RunReport* report) {
  GameRun run(options);
  if (auto code = run.start()) return *code;
  while (run.frame()) {
  }
  return run.finish(report);
}

}  // namespace sf
