#include "host/dispatch/appliance_setup.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "appliance/io/read_file.h"
#include "appliance/klib/last_error.h"
#include "appliance/state/appliance_state.h"
#include "host/core/json_text.h"

namespace kova::host {
namespace {

bool ReadStateText(const std::string& dir, const std::string& path, std::string* text,
                   std::string* error) {
  // The folder first: a missing root is said as such, not as a missing file inside it.
  struct stat folder;
  if (stat(dir.c_str(), &folder) != 0) {
    *error = "appliance root " + dir + ": " + std::strerror(errno);
    return false;
  }
  if (!S_ISDIR(folder.st_mode)) {
    *error = "appliance root " + dir + ": not a folder";
    return false;
  }
  using kova::appliance::ReadFailure;
  const kova::appliance::ReadResult read =
      kova::appliance::ReadWholeFile(path, kova::appliance::FileKind::kAny, text);
  if (read.ok()) return true;
  *error = path + (read.failure == ReadFailure::kOpen ? ": cannot open: " : ": cannot read: ") +
           std::strerror(read.error_number);
  return false;
}

}  // namespace

bool LoadApplianceState(const std::string& dir, std::string* error) {
  const std::string path = dir + "/appliance.json";
  std::string text;
  if (!ReadStateText(dir, path, &text, error)) return false;
  // The same strict grammar as every JSON text from outside, and no member named twice.
  Json::Value json;
  std::string why;
  if (!ParseJsonText(text, &json, DuplicateMembers::kRefused, &why)) {
    *error = path + ": not valid JSON: " + why;
    return false;
  }
  kova::appliance::State state;
  if (!kova::appliance::ParseState(json, path, &state, error)) return false;
  kova::appliance::Reset(std::move(state));
  return true;
}

void StartAnotherRequest() {
  kova::appliance::Calls() = kova::appliance::Counters();
  kova::klib::SetLastError(0, "", 0);
}

}  // namespace kova::host
