#include "host/dispatch/dispatcher.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "appliance/io/escaped_bytes.h"
#include "appliance/webapi/host_output.h"
#include "platform/api_request.h"
#include "host/dispatch/error_answer.h"
#include "host/log/log_line.h"
#include "platform/api_response.h"

namespace kova::host {
namespace {

template <typename Row>
bool Matches(const Row& row, const MethodKey& key) {
  return row.version == key.version && key.api == row.api && key.method == row.method;
}

template <typename Row>
const Row* Find(const Row* rows, size_t count, const MethodKey& key) {
  for (size_t i = 0; i < count; ++i)
    if (Matches(rows[i], key)) return &rows[i];
  return nullptr;
}

void Note(const MethodKey& key, const char* what) {
  LogHostLine(key.api + " " + std::to_string(key.version) + " " + key.method + ": " + what);
}

// A name from the request, fit for one log line: at most 80 bytes of it, escaped.
std::string Shown(const std::string& name) {
  std::string shown;
  // The cut comes before the escaping, so the limit counts bytes of the name and the escaped text
  // can be longer than 80.
  kova::appliance::AppendEscaped(&shown, std::string_view(name).substr(0, 80),
                                 kova::appliance::Spaces::kKept);
  if (name.size() > 80) shown += "...";
  return shown;
}

// Keeps the order of first appearance, so the log lists names as the table does.
void AddOnce(std::vector<std::string>* list, const std::string& item) {
  for (const std::string& known : *list)
    if (known == item) return;
  list->push_back(item);
}

std::string Joined(const std::vector<std::string>& items) {
  std::string text;
  for (const std::string& item : items) text += (text.empty() ? "" : ", ") + item;
  return text;
}

// Which of API, version and method the module does not have, and what it has instead.
void NoteUnknown(const LoadedModule& module, const MethodKey& key) {
  std::vector<std::string> apis, versions, methods;
  for (size_t i = 0; i < module.method_count; ++i) {
    const APIMethodEntry& row = module.methods[i];
    AddOnce(&apis, row.api);
    // Each list is narrowed by the one before: versions come only from rows of this API, methods
    // only from rows of this API and version. The first empty list below is therefore the part
    // that did not match.
    if (key.api != row.api) continue;
    AddOnce(&versions, std::to_string(row.version));
    if (row.version == key.version) AddOnce(&methods, row.method);
  }
  const std::string api = Shown(key.api);
  std::string what;
  if (versions.empty())
    what = "no API " + api + "; the module has " + Joined(apis);
  else if (methods.empty())
    what = "API " + api + " has no version " + std::to_string(key.version) + "; it has " +
           Joined(versions);
  else
    what = "API " + api + " version " + std::to_string(key.version) + " has no method " +
           Shown(key.method) + "; it has " + Joined(methods);
  LogHostLine("not found (404): " + what);
}

}  // namespace

Dispatched Dispatch(const LoadedModule& module, const MethodKey& key, Json::Value params,
                    bool download_headers) {
  const APIMethodEntry* method = Find(module.methods, module.method_count, key);
  // The loader has made sure that every method row has its check row.
  const APICheckEntry* check = method ? Find(module.checks, module.check_count, key) : nullptr;
  if (method == nullptr || check == nullptr) {
    NoteUnknown(module, key);
    return {HostErrorAnswer(404), 1};
  }

  // Set before the handler runs, because a download ends the process inside it.
  kova::webapi::SetDownloadOutput(1, download_headers);
  KOVA::APIRequest request(std::move(params));
  KOVA::APIResponse response;
  // When the check returns false the handler is skipped, and the answer is whatever the check left
  // in the response; if it set none, the request ends in the 500 below.
  if (check->check(&request, &response)) method->handler(&request, &response);

  // Tested before the outcome, so an answer set while the output is off is not sent either.
  if (!response.IsOutputEnabled()) {
    Note(key, "the handler turned its output off and sent nothing");
    return {HostErrorAnswer(500), 0};
  }
  if (response.AnswerCount() > 1) Note(key, "answered more than once; the last answer stands");
  if (response.GetOutcome() != KOVA::APIResponse::Outcome::kNone) {
    // The envelope the response wrote when the handler answered, sent as it is.
    Answer answer;
    // The status stays at its default of 200, for an error envelope from the module too.
    answer.body = response.TakeEnvelope();
    return {std::move(answer), 0};
  }
  Note(key, "the handler returned without an answer");
  return {HostErrorAnswer(500), 0};
}

}  // namespace kova::host
