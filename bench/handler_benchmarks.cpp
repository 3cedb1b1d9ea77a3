#include "bench/handler_benchmarks.h"

#include <iostream>
#include <string>

#include <json/json.h>

#include "appliance/state/appliance_state.h"
#include "bench/appliance_fixture.h"
#include "bench/module_rows.h"
#include "bench/platform_calls.h"
#include "bench/tree_floors.h"
#include "host/core/envelope.h"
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

// The appliance and request of one benchmark; the stand-ins answer from the appliance.
struct Setup {
  Setup(int apps, bool with_app_list)
      : appliance(Appliance(apps)),
        request(ListParams(with_app_list ? RestoreAppList(appliance) : Json::Value())) {
    kova::appliance::Reset(appliance);
  }
  kova::appliance::State appliance;
  KOVA::APIRequest request;
};

// The host's envelope of a success, as it would write it.
void Serialise(const KOVA::APIResponse& response) {
  kova::host::Answer answer = kova::host::SuccessAnswer(response.Result());
  benchmark::DoNotOptimize(answer.body.data());
}

// A list benchmark's part. `floor` builds the answer, `platform` makes the handler's calls.
template <typename Floor, typename Platform>
void RunList(benchmark::State& state, Part part, APICheckFunction check, APIHandler handler,
             KOVA::APIRequest& request, Floor floor, Platform platform) {
  switch (part) {
    case Part::kHandler:
    case Part::kRequest: {
      {
        KOVA::APIResponse response;
        if (!check(&request, &response)) {
          state.SkipWithError("the check refused the request");
          return;
        }
        handler(&request, &response);
        if (!SameAnswer(state, response, floor())) return;
      }
      for (auto _ : state) {
        KOVA::APIResponse response;
        if (part == Part::kRequest && !check(&request, &response)) continue;
        handler(&request, &response);
        if (part == Part::kRequest) Serialise(response);
        benchmark::DoNotOptimize(response);
      }
      return;
    }
    case Part::kFloor:
    case Part::kFloorRequest:
      for (auto _ : state) {
        KOVA::APIResponse response;
        if (part == Part::kFloorRequest && !check(&request, &response)) continue;
        Json::Value result = floor();
        response.SetSuccess(result);
        if (part == Part::kFloorRequest) Serialise(response);
        benchmark::DoNotOptimize(response);
      }
      return;
    case Part::kPlatform:
      for (auto _ : state) platform();
      return;
  }
}

}  // namespace

void BenchBackupList(benchmark::State& state, int apps, Part part) {
  Setup setup(apps, false);
  const Json::Value& node = setup.request.Params()["node"];
  const Json::Value root(Json::StaticString("app_root"));
  RunList(
      state, part, Check(kBackupApi, "list"), Handler(kBackupApi, "list"), setup.request,
      [&] {
        // The handler's one test of its parameters, then the tree.
        return node == root ? BackupTreeFloor(setup.appliance.apps)
                            : Json::Value(Json::arrayValue);
      },
      [&] { BackupListPlatformCalls(setup.request); });
}

void BenchRestoreList(benchmark::State& state, int apps, Part part) {
  Setup setup(apps, true);
  const Json::Value& params = setup.request.Params();
  RunList(
      state, part, Check(kRestoreApi, "list"), Handler(kRestoreApi, "list"), setup.request,
      [&] { return RestoreTreeFloor(params); },
      [&] { RestoreListPlatformCalls(setup.request); });
}

void BenchRestoreCheck(benchmark::State& state, int apps, Part part) {
  Setup setup(apps, true);
  const Json::Value& params = setup.request.Params();
  APICheckFunction check = Check(kRestoreApi, "list");
  if (part == Part::kHandler) {
    KOVA::APIResponse response;
    if (!check(&setup.request, &response) || response.AnswerCount() != 0 ||
        !RestoreCheckFloor(params)) {
      state.SkipWithError("the check and its floor do not both pass the request untouched");
      return;
    }
  }
  for (auto _ : state) {
    KOVA::APIResponse response;
    bool passed = true;
    switch (part) {
      case Part::kHandler:
        passed = check(&setup.request, &response);
        break;
      case Part::kFloor:
        passed = RestoreCheckFloor(params);
        break;
      case Part::kPlatform:
        passed = RestoreCheckPlatformCalls(setup.request);
        break;
      case Part::kRequest:
      case Part::kFloorRequest:
        break;  // the check is part of both requests above
    }
    benchmark::DoNotOptimize(passed);
    benchmark::DoNotOptimize(response);
  }
}

}  // namespace bench
