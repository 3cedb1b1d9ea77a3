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

// Some text of an envelope around byte `at`, for a message.
std::string Around(const std::string& text, size_t at) {
  const size_t from = at > 60 ? at - 60 : 0;
  return text.substr(from, 120);
}

// A figure is worth reading only when the handler gives the floor's answer, byte for byte in
// the envelope the response writes: checked once before timing. On a difference the benchmark
// is marked failed and the text around the first differing byte is shown.
bool SameAnswer(benchmark::State& state, const KOVA::APIResponse& response,
                const Json::Value& expected) {
  KOVA::APIResponse floor;
  floor.SetSuccess(expected);
  const std::string& answer = response.Envelope();
  const std::string& wanted = floor.Envelope();
  if (response.GetOutcome() == KOVA::APIResponse::Outcome::kSuccess && answer == wanted) {
    return true;
  }
  size_t at = 0;
  while (at < answer.size() && at < wanted.size() && answer[at] == wanted[at]) ++at;
  std::cerr << "bench: the handler's answer differs from its floor's\n"
            << "  first difference at byte " << at << "\n  handler: " << Around(answer, at)
            << "\n  floor:   " << Around(wanted, at) << "\n";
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

// The host's answer: the envelope that the response wrote when the handler answered, taken
// out as the host takes it.
void TakeAnswer(KOVA::APIResponse* response) {
  kova::host::Answer answer;
  answer.body = response->TakeEnvelope();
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
        if (part == Part::kRequest) TakeAnswer(&response);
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
        if (part == Part::kFloorRequest) TakeAnswer(&response);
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
