// The in-process benchmarks: each handler or check on a request of a given size; beside it its
// floor, the same answer built straight from the input (bench/tree_floors.h), handed to a fresh
// response in every iteration as the handler's is; and the handler's platform calls alone
// (bench/platform_calls.h).
#pragma once

#include <benchmark/benchmark.h>

namespace bench {

// The backup list of an appliance with `apps` applications.
void BenchBackupList(benchmark::State& state, int apps);
void BenchBackupListFloor(benchmark::State& state, int apps);
void BenchBackupListPlatform(benchmark::State& state, int apps);

// The restore list of an "app_list" of `apps` installed applications.
void BenchRestoreList(benchmark::State& state, int apps);
void BenchRestoreListFloor(benchmark::State& state, int apps);
void BenchRestoreListPlatform(benchmark::State& state, int apps);

// The restore list's check function, reached through the check table, on the same request.
void BenchRestoreCheck(benchmark::State& state, int apps);
void BenchRestoreCheckFloor(benchmark::State& state, int apps);
void BenchRestoreCheckPlatform(benchmark::State& state, int apps);

}  // namespace bench
