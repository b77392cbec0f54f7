// The shipped game played from its scenes' kept forms is the game played from their files: the
// same seeded session, with the autopilot going home to the menu and back, ends in the same
// state whether every scene is read from its files, kept on the way (returns built from
// memory) or built from a cache folder a launch before filled.
#include <gtest/gtest.h>

#include "app/runner.h"
#include "autopilot/autopilot.h"
#include "platform/data/dump.h"
#include "platform/data/scene_cache.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "tests/support/fixture.h"
#include "tests/support/status.h"

using namespace sf;

namespace {

struct Session {
  nlohmann::json state;
  int keptInMemory = 0, keptInFolder = 0, kept = 0;
};

int linesStarting(const LogCapture& log, const std::string& start, const std::string& containing) {
  int n = 0;
  for (const std::string& t : log.texts()) n += t.rfind(start, 0) == 0 && t.find(containing) != std::string::npos;
  return n;
}

Session play(const std::string& data, const std::string& cache, bool keep) {
  LogCapture log;
  Engine e;
  e.random().setSeed(3);
  GameSetup setup{SHOPFLOOR_ASSETS, data};
  setup.cacheDir = cache;
  EXPECT_TRUE(succeeded(setUpGame(e, setup)));
  if (!keep) e.setService<SceneCache>(nullptr);
  EXPECT_TRUE(succeeded(e.loadScene("Splash")));
  Autopilot pilot(e, MenuPilotOptions{.homeAfterMin = 60, .homeAfterMax = 90});
  pilot.attach();
  while (e.now() < 240) e.frame(1.f / 60);
  Session s{dumpState(e), 0, 0, 0};
  s.keptInMemory = linesStarting(log, "scenes/", "built from its loaded form kept in memory");
  s.keptInFolder = linesStarting(log, "scenes/", "built from its loaded form kept in scene-");
  s.kept = linesStarting(log, "the loaded form of scenes/", "is kept in");
  return s;
}

}  // namespace

TEST(KeptForms, TheShippedGamePlaysTheSameFromThem) {
  test::TempFolder dir;
  const Session files = play(dir.path + "/files", dir.path + "/cache-files", false);
  const Session first = play(dir.path + "/first", dir.path + "/cache", true);
  const Session later = play(dir.path + "/later", dir.path + "/cache", true);
  EXPECT_EQ(files.kept + files.keptInMemory + files.keptInFolder, 0);
  // The splash, the menu and play are kept; the menu and play are returned to.
  EXPECT_EQ(first.kept, 3);
  EXPECT_GE(first.keptInMemory, 2);
  EXPECT_EQ(first.keptInFolder, 0);
  EXPECT_EQ(later.kept, 0);
  EXPECT_EQ(later.keptInFolder, 3);
  EXPECT_EQ(later.keptInMemory, first.keptInMemory);
  EXPECT_EQ(first.state, files.state);
  EXPECT_EQ(later.state, files.state);
}
