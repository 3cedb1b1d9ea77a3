#include "bench/handler_benchmarks.h"

#include <iostream>
#include <string>

#include <json/json.h>

#include "appliance/state/appliance_state.h"
#include "bench/appliance_fixture.h"
#include "bench/module_rows.h"
#include "bench/platform_calls.h"
#include "bench/tree_floors.h"
#include "platform/api_request.h"
#include "platform/api_response.h"

namespace bench {
namespace {

constexpr const char* kBackupApi = "KOVA.Backup.App.Backup";
constexpr const char* kRestoreApi = "KOVA.Backup.App.Restore";

std::string Compact(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  return Json::writeString(builder, value);
}

// A figure is worth reading only when the handler gives the floor's answer: checked once
// before timing. On a difference the benchmark is marked failed and the first differing node
// is shown.
bool SameAnswer(benchmark::State& state, const KOVA::APIResponse& response,
                const Json::Value& expected) {
  const Json::Value& answer = response.Result();
  if (response.GetOutcome() == KOVA::APIResponse::Outcome::kSuccess && answer == expected) {
    return true;
  }
  std::cerr << "bench: the handler's answer differs from its floor's\n";
  if (answer.isArray()) {
    Json::ArrayIndex i = 0;
    while (i < answer.size() && i < expected.size() && answer[i] == expected[i]) ++i;
    std::cerr << "  first difference at node " << i << "\n  handler: "
              << Compact(i < answer.size() ? answer[i] : Json::Value()) << "\n  floor:   "
              << Compact(i < expected.size() ? expected[i] : Json::Value()) << "\n";
  } else {
    std::cerr << "  the handler answered " << Compact(answer) << "\n";
  }
  state.SkipWithError("the handler's answer differs from its floor's");
  return false;
}

// The appliance and request of one list benchmark; the stand-ins answer from the appliance.
struct ListSetup {
  ListSetup(int apps, bool with_app_list)
      : appliance(Appliance(apps)),
        request(ListParams(with_app_list ? RestoreAppList(appliance) : Json::Value())) {
    kova::appliance::Reset(appliance);
  }
  kova::appliance::State appliance;
  KOVA::APIRequest request;
};

void RunHandler(benchmark::State& state, APIHandler handler, KOVA::APIRequest& request,
                const Json::Value& expected) {
  {
    KOVA::APIResponse response;
    handler(&request, &response);
    if (!SameAnswer(state, response, expected)) return;
  }
  for (auto _ : state) {
    KOVA::APIResponse response;
    handler(&request, &response);
    benchmark::DoNotOptimize(response);
  }
}

template <typename Build>
void RunFloor(benchmark::State& state, Build build) {
  for (auto _ : state) {
    KOVA::APIResponse response;
    Json::Value result = build();
    response.SetSuccess(result);
    benchmark::DoNotOptimize(response);
  }
}

template <typename Calls>
void RunPlatform(benchmark::State& state, Calls calls) {
  for (auto _ : state) calls();
}

}  // namespace

void BenchBackupList(benchmark::State& state, int apps) {
  ListSetup setup(apps, false);
  RunHandler(state, Handler(kBackupApi, "list"), setup.request,
             BackupTreeFloor(setup.appliance.apps));
}

void BenchBackupListFloor(benchmark::State& state, int apps) {
  ListSetup setup(apps, false);
  const Json::Value& node = setup.request.Params()["node"];
  const Json::Value root(Json::StaticString("app_root"));
  RunFloor(state, [&] {
    // The handler's one test of its parameters, then the tree.
    return node == root ? BackupTreeFloor(setup.appliance.apps) : Json::Value(Json::arrayValue);
  });
}

void BenchBackupListPlatform(benchmark::State& state, int apps) {
  ListSetup setup(apps, false);
  RunPlatform(state, [&] { BackupListPlatformCalls(setup.request); });
}

void BenchRestoreList(benchmark::State& state, int apps) {
  ListSetup setup(apps, true);
  RunHandler(state, Handler(kRestoreApi, "list"), setup.request,
             RestoreTreeFloor(setup.request.Params()));
}

void BenchRestoreListFloor(benchmark::State& state, int apps) {
  ListSetup setup(apps, true);
  const Json::Value& params = setup.request.Params();
  RunFloor(state, [&] { return RestoreTreeFloor(params); });
}

void BenchRestoreListPlatform(benchmark::State& state, int apps) {
  ListSetup setup(apps, true);
  RunPlatform(state, [&] { RestoreListPlatformCalls(setup.request); });
}

void BenchRestoreCheck(benchmark::State& state, int apps) {
  ListSetup setup(apps, true);
  APICheckFunction check = Check(kRestoreApi, "list");
  {
    KOVA::APIResponse response;
    if (!check(&setup.request, &response) || response.AnswerCount() != 0 ||
        !RestoreCheckFloor(setup.request.Params())) {
      state.SkipWithError("the check and its floor do not both pass the request untouched");
      return;
    }
  }
  for (auto _ : state) {
    KOVA::APIResponse response;
    bool passed = check(&setup.request, &response);
    benchmark::DoNotOptimize(passed);
    benchmark::DoNotOptimize(response);
  }
}

void BenchRestoreCheckFloor(benchmark::State& state, int apps) {
  ListSetup setup(apps, true);
  const Json::Value& params = setup.request.Params();
  for (auto _ : state) {
    KOVA::APIResponse response;
    bool passed = RestoreCheckFloor(params);
    benchmark::DoNotOptimize(passed);
    benchmark::DoNotOptimize(response);
  }
}

void BenchRestoreCheckPlatform(benchmark::State& state, int apps) {
  ListSetup setup(apps, true);
  RunPlatform(state, [&] {
    bool valid = RestoreCheckPlatformCalls(setup.request);
    benchmark::DoNotOptimize(valid);
  });
}

}  // namespace bench
