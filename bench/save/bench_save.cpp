// Save-file speed: the wallet is written on every cash change, up to once per frame.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "platform/save/file_io.h"
#include "platform/save/nrbf.h"
#include "state/records/records.h"

namespace {

using namespace sf;

// One slot with 2500 units of a single item is the whole record, and each benchmark here starts
// from a fresh copy. Slot 0 is assigned rather than appended, so this relies on a new Inventory
// already having that slot.
Inventory wallet() {
  Inventory inv;
  auto cash = std::make_shared<Item>(Item{"Cash", 0, std::vector<Ref<ItemBuff>>{}});
  (*inv.Items)[0] = std::make_shared<InventorySlot>(InventorySlot{0, cash, 2500});
  return inv;
}

void EncodeWallet(benchmark::State& state) {
  const Inventory inv = wallet();
  for (auto _ : state) {
    auto bytes = records::encode(inv);
    // Keeps the compiler from dropping an encoding whose bytes nobody reads.
    benchmark::DoNotOptimize(bytes.data());
  }
}

void DecodeWallet(benchmark::State& state) {
  // Encoded once before the loop, so that only decoding is timed.
  const auto bytes = records::encode(wallet());
  for (auto _ : state) {
    auto inv = records::decode<Inventory>(bytes, "wallet.sav");
    if (!inv) state.SkipWithError(inv.error().message().c_str());
    benchmark::DoNotOptimize(inv);
  }
}

void saveWallet(benchmark::State& state, bool durable) {
  // The process id keeps two runs at the same time out of each other's folder, which is deleted
  // whole at the end.
  const auto dir = std::filesystem::temp_directory_path() / ("sf_bench_save_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "wallet.sav").string();
  Inventory inv = wallet();
  save::AtomicWriteOptions options;
  options.durable = durable;
  // The amount changes before each save, 2750, then 3000, then 3250, so no two saves in a row
  // write the same content.
  for (auto _ : state) {
    (*inv.Items)[0]->amount += 250;
    auto st = records::saveFile(path, inv, records::kDefaultLibrary, options);
    if (!st) state.SkipWithError(st.error().message().c_str());
  }
  std::filesystem::remove_all(dir);
}

void SaveWallet(benchmark::State& state) { saveWallet(state, false); }
// For comparison only: what surviving a power cut costs.
void SaveWalletDurable(benchmark::State& state) { saveWallet(state, true); }

// A game action of two files as one commit (the temporaries, the intent record, the renames):
// a cash piece collected (the counter's stack and the wallet, survives a kill), or a purchase
// (the wallet and a station's file, flushed for a power cut).
void commitTwo(benchmark::State& state, save::Durability durability) {
  const auto dir = std::filesystem::temp_directory_path() / ("sf_bench_commit_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string walletPath = (dir / "wallet.sav").string(), stackPath = (dir / "stack.sav").string();
  Inventory inv = wallet(), stack = wallet();
  for (auto _ : state) {
    (*inv.Items)[0]->amount += 250;
    (*stack.Items)[0]->amount -= 1;
    save::CommitGroup commit(durability);
    Status st = records::saveFileSoon(walletPath, inv);
    if (st) st = records::saveFileSoon(stackPath, stack);
    if (st) st = commit.commitAndWait();
    if (!st) state.SkipWithError(st.error().message().c_str());
  }
  std::filesystem::remove_all(dir);
}

void CommitPiece(benchmark::State& state) { commitTwo(state, save::Durability::kill); }
void CommitPurchase(benchmark::State& state) { commitTwo(state, save::Durability::powerCut); }

BENCHMARK(EncodeWallet)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(DecodeWallet)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(SaveWallet)->Repetitions(9)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);
BENCHMARK(SaveWalletDurable)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);
BENCHMARK(CommitPiece)->Repetitions(9)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);
BENCHMARK(CommitPurchase)->Repetitions(3)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);

// Keeps the median of each benchmark for the summary.
class Collect : public benchmark::ConsoleReporter {
 public:
  // Keyed by the bare function name, which matches Target::name in main; the full run name would
  // also carry the repetition count.
  std::map<std::string, double> medianNs;
  // The adjusted time comes in the benchmark's own unit, so 150 from a microsecond benchmark is
  // stored as 150000 ns.
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& r : runs)
      if (r.aggregate_name == "median") medianNs[r.run_name.function_name] = r.GetAdjustedRealTime() * multiplier(r.time_unit);
    ConsoleReporter::ReportRuns(runs);
  }
  static double multiplier(benchmark::TimeUnit u) {
    switch (u) {
      case benchmark::kSecond: return 1e9;
      case benchmark::kMillisecond: return 1e6;
      case benchmark::kMicrosecond: return 1e3;
      default: return 1.0;
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Collect reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  struct Target {
    const char* name;
    const char* label;
    double targetUs;
  };
  const Target targets[] = {{"EncodeWallet", "encode wallet", 2.0},
                            {"DecodeWallet", "decode wallet", 5.0},
                            {"SaveWallet", "save wallet with atomic replace (median)", 200.0},
                            // Told beside the ratio below, which holds on a busy disk too.
                            {"CommitPiece", "collect a piece: two files as one commit", 1e9},
                            // A purchase is rare; its flushes are for comparison only.
                            {"CommitPurchase", "a purchase: two files, flushed (no target)", 1e9}};
  std::printf("\n");
  for (const auto& t : targets) {
    auto it = reporter.medianNs.find(t.name);
    if (it == reporter.medianNs.end()) continue;
    const double us = it->second / 1000.0;
    if (t.targetUs >= 1e9)
      std::printf("%-42s %10.3f us\n", t.label, us);
    else
      std::printf("%-42s %10.3f us   target <= %.0f us   %s\n", t.label, us, t.targetUs, us <= t.targetUs ? "ok" : "MISSED");
    std::printf("FIGURE %s %.1f\n", t.name, it->second);
  }
  // Collected ten times a second, and more at a higher speed: the intent record may add little
  // to the two saves a piece needed before it was one commit.
  if (reporter.medianNs.count("CommitPiece") && reporter.medianNs.count("SaveWallet")) {
    const double ratio = reporter.medianNs["CommitPiece"] / reporter.medianNs["SaveWallet"];
    std::printf("%-42s %10.2f saves  target <= 2.5 saves   %s\n", "collect a piece, in saves of one file", ratio,
                ratio <= 2.5 ? "ok" : "MISSED");
  }
  benchmark::Shutdown();
  return 0;
}
