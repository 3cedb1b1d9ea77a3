// The in-process benchmarks: each handler or check on a request of a given size, and the
// references it is read against, each a part of the same benchmark.
#pragma once

#include <benchmark/benchmark.h>

namespace bench {

enum class Part {
  kHandler,       // the module's handler (or check), reached through its table row
  kFloor,         // the same answer built directly from the input with jsoncpp
                  // (bench/tree_floors.h), handed to a fresh response as the handler's is
                  // (which writes it into the answer's envelope at once, in both)
  kRequest,       // the whole request in process as the host makes it: the row's check, the
                  // handler, and the envelope taken from the response as the host's answer
  kFloorRequest,  // the floor with the host's unavoidable work: the same check, the floor's
                  // answer, and the same envelope taken
  kPlatform,      // the handler's calls into the framework and the stand-in services, alone
                  // (bench/platform_calls.h): information, not a floor
};

// The backup list of an appliance with `apps` applications.
void BenchBackupList(benchmark::State& state, int apps, Part part);

// The restore list of an "app_list" of `apps` installed applications.
void BenchRestoreList(benchmark::State& state, int apps, Part part);

// The restore list's check function, reached through the check table, on the same request.
void BenchRestoreCheck(benchmark::State& state, int apps, Part part);

}  // namespace bench
