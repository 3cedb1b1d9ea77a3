/*
 * Runs one request against a loaded module and turns what came of it into the host's answer. The
 * method row and then its check row are looked up by the same key of API, version and method. The
 * check runs first and decides whether the handler is called. Both get the same response object,
 * whose state afterwards selects the module's result, the module's error or a host error.
 */
#include "host/dispatcher.h"

#include <cstdio>
#include <cstring>

#include "appliance/webapi/host_output.h"
#include "platform/api_request.h"
#include "platform/api_response.h"

namespace kova::host {
namespace {

template <typename Row>
bool Matches(const Row& row, const MethodKey& key) {
  // The texts are compared by content, so neither field may be null; the loader refuses a module
  // that has such a row.
  return row.version == key.version && key.api == row.api && key.method == row.method;
}

template <typename Row>
const Row* Find(const Row* rows, size_t count, const MethodKey& key) {
  for (size_t i = 0; i < count; ++i)
    if (Matches(rows[i], key)) return &rows[i];
  return nullptr;
}

void Note(const MethodKey& key, const char* what) {
  std::fprintf(stderr, "kova-webapi: %s %d %s: %s\n", key.api.c_str(), key.version,
               key.method.c_str(), what);
}

}  // namespace

Dispatched Dispatch(const LoadedModule& module, const MethodKey& key, Json::Value params,
                    bool download_headers) {
  const APIMethodEntry* method = Find(module.methods, module.method_count, key);
  // The loader has made sure that every method row has its check row.
  const APICheckEntry* check = method ? Find(module.checks, module.check_count, key) : nullptr;
  // The second member is 1 only here, where no module code has run; a request that reached the
  // check gets 0, even with an error answer.
  if (method == nullptr || check == nullptr) return {HostErrorAnswer(404), 1};

  kova::webapi::SetDownloadOutput(1, download_headers);
  KOVA::APIRequest request(std::move(params));
  KOVA::APIResponse response;
  // When the check returns false the handler is skipped, and whatever the check left in the
  // response is the answer.
  if (check->check(&request, &response)) method->handler(&request, &response);

  // Tested before the outcome, so a response with its output off becomes a 500 even if it holds an
  // answer.
  if (!response.IsOutputEnabled()) {
    Note(key, "the handler turned its output off and sent nothing");
    return {HostErrorAnswer(500), 0};
  }
  if (response.AnswerCount() > 1) Note(key, "answered more than once; the last answer stands");
  switch (response.GetOutcome()) {
    case KOVA::APIResponse::Outcome::kSuccess:
      return {SuccessAnswer(response.Result()), 0};
    case KOVA::APIResponse::Outcome::kError:
      return {ModuleErrorAnswer(response.ErrorCode(), response.ErrorDetail()), 0};
    case KOVA::APIResponse::Outcome::kNone:
      break;
  }
  Note(key, "the handler returned without an answer");
  return {HostErrorAnswer(500), 0};
}

}  // namespace kova::host
