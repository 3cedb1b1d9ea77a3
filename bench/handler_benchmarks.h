// The in-process benchmarks: each handler or check on a request of a given size, and the three
// references it is read against, each a part of the same benchmark.
#pragma once

#include <benchmark/benchmark.h>

namespace bench {

enum class Part {
  kHandler,           // the module's handler (or check), reached through its table row
  kFloor,             // the same answer built directly from the input (bench/tree_floors.h),
                      // handed to a fresh response as the handler's is
  kPlatform,          // the handler's calls into the framework and the services, alone
                      // (bench/platform_calls.h)
  kFloorAndPlatform,  // both in one request: what the handler cannot avoid doing
};

// The backup list of an appliance with `apps` applications.
void BenchBackupList(benchmark::State& state, int apps, Part part);

// The restore list of an "app_list" of `apps` installed applications.
void BenchRestoreList(benchmark::State& state, int apps, Part part);

// The restore list's check function, reached through the check table, on the same request.
void BenchRestoreCheck(benchmark::State& state, int apps, Part part);

}  // namespace bench
