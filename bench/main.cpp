// The in-process benchmarks of the module's list handlers and restore check, each against its
// floor in the same run. Google Benchmark's flags apply, and two of our own:
//   --summary=FILE   also writes the closing table to FILE, tab-separated, for scripts/bench;
//   --iterations=N   runs every benchmark exactly N times, so that two runs under an
//                    instruction counter differ by exactly the cost of the extra requests.
// Exits 1 when a benchmark failed (a handler whose answer differs from its floor's among them).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/handler_benchmarks.h"
#include "bench/ratio_summary.h"
#include "host/fastcgi/allocator_settings.h"

namespace {

using BenchFunction = void (*)(benchmark::State&, int, bench::Part);

struct Figure {
  const char* name;
  const char* label;
  BenchFunction function;
  int apps;
  bool whole_request;  // a list: also the whole request in process against its floor
};

const Figure kFigures[] = {
    {"backup_list/0",      "backup list, 0 applications",     bench::BenchBackupList,   0,    true},
    {"backup_list/64",     "backup list, 64 applications",    bench::BenchBackupList,   64,   true},
    {"backup_list/1024",   "backup list, 1024 applications",  bench::BenchBackupList,   1024, true},
    {"backup_list/4096",   "backup list, 4096 applications",  bench::BenchBackupList,   4096, true},
    {"restore_list/1024",  "restore list, 1024 entries",      bench::BenchRestoreList,  1024, true},
    {"restore_check/1024", "restore check, app_list of 1024", bench::BenchRestoreCheck, 1024, false},
};

struct PartName {
  const char* suffix;
  bench::Part part;
  bool whole_request_only;
};

const PartName kParts[] = {
    {bench::kHandlerSuffix,      bench::Part::kHandler,      false},
    {bench::kFloorSuffix,        bench::Part::kFloor,        false},
    {bench::kRequestSuffix,      bench::Part::kRequest,      true},
    {bench::kFloorRequestSuffix, bench::Part::kFloorRequest, true},
    {bench::kPlatformSuffix,     bench::Part::kPlatform,     false},
};

const bench::GrowthRow kGrowth[] = {
    {"backup_list/64",   "backup_list/1024", "backup list growth 64 -> 1024, against linear",   16},
    {"backup_list/1024", "backup_list/4096", "backup list growth 1024 -> 4096, against linear", 4},
};

struct OwnFlags {
  std::string summary_path;
  long iterations = 0;  // 0: as Google Benchmark decides
};

// Takes our own flags out of the arguments before Google Benchmark reads them.
bool TakeOwnFlags(int* argc, char** argv, OwnFlags* flags) {
  int kept = 1;
  for (int i = 1; i < *argc; ++i) {
    if (std::strncmp(argv[i], "--summary=", 10) == 0) {
      flags->summary_path = argv[i] + 10;
    } else if (std::strncmp(argv[i], "--iterations=", 13) == 0) {
      char* end = nullptr;
      flags->iterations = std::strtol(argv[i] + 13, &end, 10);
      if (*end != '\0' || flags->iterations < 1) {
        std::fprintf(stderr, "bench_handlers: --iterations needs a positive number\n");
        return false;
      }
    } else {
      argv[kept++] = argv[i];
    }
  }
  *argc = kept;
  argv[kept] = nullptr;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  OwnFlags flags;
  if (!TakeOwnFlags(&argc, argv, &flags)) return 2;
  // The allocator as the persistent mode sets it, which answers request after request as
  // these benchmarks do: with its fast bins, which of two figures freed a tree last before
  // a large allocation decided which paid for merging it.
  kova::host::SetAllocatorForRequests();
  std::vector<bench::FigureRow> figures;
  for (const Figure& figure : kFigures) {
    std::string name = figure.name;
    for (const PartName& part : kParts) {
      if (part.whole_request_only && !figure.whole_request) continue;
      auto* registered = benchmark::RegisterBenchmark((name + part.suffix).c_str(),
                                                      figure.function, figure.apps, part.part)
                             ->Unit(benchmark::kMicrosecond);
      if (flags.iterations > 0) registered->Iterations(flags.iterations);
    }
    figures.push_back({name, figure.label, figure.whole_request});
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;

  bench::RatioSummary reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  std::vector<bench::SummaryLine> lines;
  bool none_failed = reporter.Lines(figures, {std::begin(kGrowth), std::end(kGrowth)}, &lines);
  if (!lines.empty()) bench::WriteAligned(stdout, lines);
  if (!flags.summary_path.empty()) {
    std::FILE* out = std::fopen(flags.summary_path.c_str(), "w");
    if (out == nullptr) {
      std::perror(flags.summary_path.c_str());
      return 2;
    }
    bench::WriteTabSeparated(out, lines);
    std::fclose(out);
  }
  return none_failed ? 0 : 1;
}
