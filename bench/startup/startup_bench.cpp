// Cold start of the play scene to its first frame: a fresh process each time (nothing of an
// earlier load in memory), once with the cache folder as the previous launch left it and once
// with an empty one. Targets: at most 15 ms with the caches, 80 ms without.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/runner.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"

using namespace sf;
namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;
double ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

// One launch in this process: set-up, the play scene, one frame. Prints the phases.
int once(const std::string& data, const std::string& cache) {
  Log::setStderr(false);
  const auto t0 = Clock::now();
  Engine engine;
  GameSetup setup{SHOPFLOOR_ASSETS, data};
  setup.cacheDir = cache;
  if (Status st = setUpGame(engine, setup); !st) {
    std::fprintf(stderr, "set-up failed: %s\n", st.error().message().c_str());
    return 1;
  }
  const auto t1 = Clock::now();
  if (Status st = engine.loadScene("Gameplay"); !st) {
    std::fprintf(stderr, "the play scene does not load: %s\n", st.error().message().c_str());
    return 1;
  }
  const auto t2 = Clock::now();
  engine.frame(1.f / 60);
  const auto t3 = Clock::now();
  std::printf("%.3f %.3f %.3f %.3f\n", ms(t0, t3), ms(t0, t1), ms(t1, t2), ms(t2, t3));
  std::fflush(stdout);
  // The figure is taken; what the process does on its way out is not part of a start.
  std::_Exit(0);
}

struct Launch {
  double total = 0, setup = 0, load = 0, frame = 0;
};

// Runs `once` in a fresh process of this program.
bool launch(const char* self, const std::string& data, const std::string& cache, Launch& out) {
  int pipeFd[2];
  if (::pipe(pipeFd) != 0) return false;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(pipeFd[1], 1);
    ::close(pipeFd[0]);
    ::execl(self, self, "--once", data.c_str(), cache.c_str(), static_cast<char*>(nullptr));
    std::_Exit(127);
  }
  ::close(pipeFd[1]);
  char buf[256] = {};
  const auto n = ::read(pipeFd[0], buf, sizeof buf - 1);
  ::close(pipeFd[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (n <= 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
  return std::sscanf(buf, "%lf %lf %lf %lf", &out.total, &out.setup, &out.load, &out.frame) == 4;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--once") == 0) return once(argv[2], argv[3]);
  const std::string dir = (fs::temp_directory_path() / ("sf-bench-startup-" + std::to_string(::getpid()))).string();
  fs::remove_all(dir);
  constexpr int kRuns = 9;
  struct Case {
    const char* label;
    bool keepCache;
    double target;
    std::vector<Launch> runs;
  } cases[] = {{"with the caches", true, 15, {}}, {"without caches (a first launch)", false, 80, {}}};
  // The first launch fills the cache folder that the warm case reads.
  const std::string warmCache = dir + "/cache-warm";
  Launch first;
  if (!launch(argv[0], dir + "/data-first", warmCache, first)) {
    std::fprintf(stderr, "a launch failed\n");
    return 1;
  }
  // Turn about, so that a drift of the machine's speed touches both alike.
  for (int i = 0; i < kRuns; ++i)
    for (Case& c : cases) {
      const std::string cache = c.keepCache ? warmCache : dir + "/cache-" + std::to_string(i);
      Launch l;
      if (!launch(argv[0], dir + "/data-" + std::to_string(i) + (c.keepCache ? "w" : "c"), cache, l)) {
        std::fprintf(stderr, "a launch failed\n");
        return 1;
      }
      c.runs.push_back(l);
    }
  fs::remove_all(dir);
  bool ok = true;
  for (const Case& c : cases) {
    std::vector<double> total, setup, load, frame;
    std::string all;
    for (const Launch& l : c.runs) {
      total.push_back(l.total), setup.push_back(l.setup), load.push_back(l.load), frame.push_back(l.frame);
      char one[16];
      std::snprintf(one, sizeof one, "%s%.1f", all.empty() ? "" : " ", l.total);
      all += one;
    }
    const double m = median(total);
    ok = ok && m <= c.target;
    std::printf("cold start to the first frame, %s: %.1f ms (median of %d)   target <= %.0f ms   %s\n", c.label, m,
                kRuns, c.target, m <= c.target ? "OK" : "OVER");
    std::printf("  set-up %.1f ms, the play scene's load %.1f ms, its first frame %.1f ms; every run: %s\n",
                median(setup), median(load), median(frame), all.c_str());
  }
  return ok ? 0 : 1;
}
