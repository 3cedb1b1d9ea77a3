// Fuzzes the module through its own tables: a few leading bytes choose a method row and the
// stand-in appliance's state, the rest is the request's JSON parameter object. The row's
// check runs, then its handler when the check lets the request through; what comes back is
// held to the rules every answer obeys.
//
// Input: byte 0 the row of gTable (its low seven bits) and whether the check is skipped (its
// high bit: the handler then gets what no check has seen, as under a framework that runs
// none, and must still answer by the same rules); bytes 1-7 the appliance (see
// DecodeAppliance); from byte 8 on, the parameters as JSON text.
//
// get_icon ends the process once it has sent a file, so it runs in a forked child whose
// download goes to a pipe: the bytes must be exactly one of the root's icon files, or nothing
// when the handler returned. With every icon hidden it runs in this process instead, where
// an exit is a finding.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include <json/json.h>

#include "appliance/klib/list_accounting.h"
#include "appliance/state/appliance_state.h"
#include "appliance/webapi/host_output.h"
#include "fuzz/finding.h"
#include "fuzz/fuzz_appliance_root.h"
#include "fuzz/fuzz_appliance_state.h"
#include "icon/sanitize_path.h"
#include "module/api_tables.h"
#include "module/failure_codes.h"
#include "platform/api_request.h"
#include "platform/api_response.h"

namespace {

using kova::appliance::State;
using kova::fuzz::DecodeAppliance;

using kova::fuzz::Finding;
using kova::fuzz::Require;

constexpr size_t kHeaderBytes = kova::fuzz::kApplianceBytes;

std::unique_ptr<Json::CharReader> Reader(int stack_limit) {
  Json::CharReaderBuilder builder;
  builder["stackLimit"] = stack_limit;
  builder["failIfExtra"] = true;
  return std::unique_ptr<Json::CharReader>(builder.newCharReader());
}

bool Parse(Json::CharReader& reader, const char* begin, const char* end, Json::Value* out) {
  // The reader throws, rather than fails, past its stack limit.
  try {
    return reader.parse(begin, end, out, nullptr);
  } catch (const Json::Exception&) {
    return false;
  }
}

bool ParseParams(const char* begin, const char* end, Json::Value* out) {
  static const std::unique_ptr<Json::CharReader> reader = Reader(64);
  return Parse(*reader, begin, end, out);
}

// One member of the answer's envelope ("data", or "error" then "detail"), which must be JSON
// text: the parameters' own nesting, which a list may carry into its nodes, and a few levels.
Json::Value AnswerPart(const KOVA::APIResponse& response, bool error) {
  static const std::unique_ptr<Json::CharReader> reader = Reader(128);
  const std::string& text = response.Envelope();
  Json::Value envelope;
  Require(Parse(*reader, text.data(), text.data() + text.size(), &envelope) &&
              envelope.isObject() && envelope["success"] == !error,
          "an answer's envelope is not JSON text of its outcome");
  return error ? envelope["error"]["detail"] : envelope["data"];
}

const APICheckEntry* CheckRowFor(const APIMethodEntry& method) {
  for (const APICheckEntry* row = GetAPICheckTable(); row->api != nullptr; ++row) {
    if (strcmp(row->api, method.api) == 0 && row->version == method.version &&
        strcmp(row->method, method.method) == 0)
      return row;
  }
  return nullptr;
}

// The codes each handler may end with, besides success.
bool IsCodeOf(const APIMethodEntry& row, int code) {
  const std::string method = row.method;
  const bool restore = strcmp(row.api, "KOVA.Backup.App.Restore") == 0;
  using namespace appbackup;
  if (method == "list") return !restore && code == kErrorAppList;
  if (method == "mysql_check")
    return code == kErrorPasswordNotSet || code == kErrorMariaDbNotEnabled ||
           code == kErrorMysqlVolume;
  if (method == "surveillance_check")
    return code == kErrorSurveillanceVersion || (restore && code == kErrorGardeonEnabled);
  return false;
}

void CheckRejection(const KOVA::APIResponse& response) {
  Require(response.GetOutcome() == KOVA::APIResponse::Outcome::kError &&
              response.ErrorCode() == appbackup::kErrorInvalidParam &&
              response.AnswerCount() == 1,
          "a failed check did not set error 120 exactly once");
  const Json::Value detail = AnswerPart(response, true);
  Require(detail.isObject() && detail.size() == 2 && detail["name"].isString() &&
              (detail["reason"] == "required" || detail["reason"] == "type"),
          "error 120 without a {name, reason} detail");
}

void CheckAnswer(const APIMethodEntry& row, const Json::Value& params,
                 const KOVA::APIResponse& response, size_t apps_on_appliance) {
  Require(response.AnswerCount() == 1, "a handler did not answer exactly once");
  if (response.GetOutcome() == KOVA::APIResponse::Outcome::kError) {
    Require(IsCodeOf(row, response.ErrorCode()), "a handler ended with a code it does not own");
    Require(AnswerPart(response, true).isNull(), "an error other than 120 carries a detail");
    return;
  }
  const Json::Value result = AnswerPart(response, false);
  if (strcmp(row.method, "list") != 0) {
    Require(result.isNull(), "a pre-check succeeded with a result");
    return;
  }
  Require(result.isArray(), "a list answered with something other than an array");
  // A tree only ever leaves out what it was given.
  const bool restore = strcmp(row.api, "KOVA.Backup.App.Restore") == 0;
  const size_t limit = restore ? params["app_list"].size() : apps_on_appliance;
  Require(result.size() <= limit, "a list answered with more nodes than applications");
}

kova::fuzz::FuzzApplianceRoot& Root() {
  static kova::fuzz::FuzzApplianceRoot root;
  return root;
}

// The child's download ended the process: report it as a status of our own before
// libFuzzer's exit hook (registered earlier, so run later) can take it for a finding.
void DownloadEnded() { _exit(0); }
constexpr int kHandlerReturned = 3;

void RunIconInChild(const APIMethodEntry& row, const Json::Value& params) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) Finding("pipe failed");
  const pid_t pid = fork();
  if (pid < 0) Finding("fork failed");
  if (pid == 0) {
    close(pipe_fds[0]);
    kova::webapi::SetDownloadOutput(pipe_fds[1], false);
    atexit(DownloadEnded);
    KOVA::APIRequest request(params);
    KOVA::APIResponse response;
    row.handler(&request, &response);
    _exit(kHandlerReturned);
  }
  close(pipe_fds[1]);
  std::string sent;
  char buffer[4096];
  for (;;) {
    ssize_t n = read(pipe_fds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    sent.append(buffer, static_cast<size_t>(n));
  }
  close(pipe_fds[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  Require(WIFEXITED(status), "get_icon crashed in its child");
  if (WEXITSTATUS(status) == 0) {
    Require(Root().IsIconFile(sent), "get_icon sent bytes that are no icon file of the root");
  } else {
    Require(WEXITSTATUS(status) == kHandlerReturned, "get_icon's child failed");
    Require(sent.empty(), "get_icon returned after sending bytes");
  }
}

// What the handler will use as a path component never holds a separator or climbs (a NUL
// stays: the handler then tries the generic icon only).
void CheckSanitized(const Json::Value& params, const char* name) {
  if (!params.isObject()) return;  // only when the check was skipped
  const Json::Value* value = params.find(name, name + strlen(name));
  if (value == nullptr || !value->isString()) return;
  std::string text = value->asString();
  appbackup::SanitizePathComponent(text);
  Require(text.find('/') == std::string::npos && text != "..",
          "a sanitized path component can still leave its folder");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::string error;
  if (!Root().Enter(&error)) {
    fprintf(stderr, "module_fuzzer: no appliance root (%s); icons are never found\n",
            error.c_str());
  }
  atexit([] { Root().Remove(); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kHeaderBytes) return 0;
  Json::Value params;
  if (!ParseParams(reinterpret_cast<const char*>(data) + kHeaderBytes,
                   reinterpret_cast<const char*>(data) + size, &params))
    return 0;

  // The high bit of byte 0 skips the check, as a framework that runs no checks would.
  const bool unchecked = (data[0] & 0x80) != 0;
  const APIMethodEntry& row = GetAPITable()[(data[0] & 0x7f) % appbackup::kMethodRows];
  // Every framework hands a handler its parameters as one object.
  if (unchecked && !params.isObject()) return 0;
  const APICheckEntry* check = CheckRowFor(row);
  Require(check != nullptr, "a method row without a check row");

  kova::fuzz::RootSwitches switches;
  State state = DecodeAppliance(data, &switches);
  const size_t apps_on_appliance = state.apps.size();
  kova::appliance::Reset(std::move(state));
  Root().Apply(switches);

  KOVA::APIRequest request(params);
  KOVA::APIResponse response;
  if (!unchecked) {
    if (!check->check(&request, &response)) {
      CheckRejection(response);
      return 0;
    }
    Require(response.AnswerCount() == 0 && response.IsOutputEnabled(),
            "a check that passed touched the response");
  }

  if (strcmp(row.method, "get_icon") == 0) {
    CheckSanitized(params, "app_name");
    CheckSanitized(params, "app_version");
    if (switches.icons) {
      RunIconInChild(row, request.Params());
    } else {
      row.handler(&request, &response);  // nothing to send: it must come back
      Require(response.AnswerCount() == 0, "get_icon answered with JSON");
    }
    return 0;
  }

  const int lists_before = kova::klib::LiveLists();
  row.handler(&request, &response);
  Require(kova::klib::LiveLists() == lists_before, "a handler left a string list unfreed");
  CheckAnswer(row, request.Params(), response, apps_on_appliance);
  return 0;
}
