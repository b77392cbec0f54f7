// The headless autopilot run of the default mall at 60 frames a second, with save files written
// as the game writes them: how many game seconds pass per wall second. And a frame of the whole
// mall at work: every shop, shelf and counter open, every worker and cashier hired.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <algorithm>
#include <filesystem>
#include <vector>

#include "app/runner.h"
#include "autopilot/autopilot.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "progression/upgrade_manager.h"
#include "state/game_manager.h"
#include "state/stats.h"
#include "store/customer_queue.h"
#include "store/room_manager.h"

using namespace sf;

namespace {

// Opens everything through the game's own operations, lets the mall fill up, then times frames.
double fullMallFrameMs(const std::string& dir, int& customers) {
  LogCapture quiet;
  Engine e;
  e.random().setSeed(5);
  if (!setUpGame(e, {SHOPFLOOR_ASSETS, dir}).empty() || !e.loadScene("Gameplay").empty()) return -1;
  GameManager& gm = *GameManager::instance;
  gm.AddPlayerCash(100000000);
  for (size_t i = 0; i < gm.roomManagers.size(); ++i) gm.unlockRoom(int(i));
  e.frames(2);
  for (RoomManager* r : e.scene()->findAll<RoomManager>()) {
    for (size_t i = 0; i < r->rooms.size(); ++i) {
      Stacks& section = r->rooms[i];
      for (size_t j = 0; j < section.stacks.size(); ++j)
        if (!section.stacks[j].isAvailable) r->StackUnlocked(int(i), int(j));
      section.isCounterAvailable = true;
      if (auto* c = dynamic_cast<Component*>(section.cashCounter)) c->object().setActive(true);
      if (section.cashOnner) section.cashOnner->setActive(false);
    }
  }
  for (UpgradeManager* st : e.scene()->findAll<UpgradeManager>())
    for (size_t i = 0; i < st->workers.size(); ++i) {
      if (st->workers[i].toUpgrade == Upgradeable::customer)
        st->UnlockCustomer(int(i));
      else
        st->UnlockCashier(int(i));
    }
  e.runFor(300);  // the shops fill with customers and the workers settle into their rounds
  std::vector<double> ms;
  for (int i = 0; i < 3600; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    e.frame(1.f / 60);
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  customers = 0;
  for (RoomManager* r : e.scene()->findAll<RoomManager>()) customers += r->customerNo;
  std::sort(ms.begin(), ms.end());
  return ms[ms.size() / 2];
}

}  // namespace

int main() {
  const std::string dir = (std::filesystem::temp_directory_path() / ("sf-bench-mall-" + std::to_string(::getpid()))).string();
  std::filesystem::remove_all(dir);
  double ratio = 0;
  int served = 0;
  {
    LogCapture quiet;
    Engine e;
    e.random().setSeed(5);
    if (!setUpGame(e, {SHOPFLOOR_ASSETS, dir}).empty() || !e.loadScene("Gameplay").empty()) {
      std::fprintf(stderr, "the default mall did not load\n");
      return 1;
    }
    Autopilot pilot(e);
    pilot.attach();
    const double gameSeconds = 600;
    const auto t0 = std::chrono::steady_clock::now();
    while (e.now() < gameSeconds) e.frame(1.f / 60);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    ratio = e.now() / wall;
    served = storeStats(e).served;
  }
  std::filesystem::remove_all(dir);
  std::printf("autopilot run of the default mall, 60 fps, saves on: %.0fx real time (%d customers served in 10 game minutes)   target >= 100x   %s\n",
              ratio, served, ratio >= 100 ? "OK" : "UNDER");
  int customers = 0;
  const double frame = fullMallFrameMs(dir, customers);
  std::filesystem::remove_all(dir);
  std::printf("a frame of the whole mall at work (every shop open, all staff hired, %d customers in): median %.3f ms   target <= 1 ms   %s\n",
              customers, frame, frame >= 0 && frame <= 1.0 ? "OK" : "OVER");
  return 0;
}
