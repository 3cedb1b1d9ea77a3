#include "host/appliance_setup.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "appliance/io/read_file.h"
#include "appliance/klib/last_error.h"
#include "appliance/state/appliance_state.h"
#include "host/json_text.h"

namespace kova::host {
namespace {

// "line L, column C" of a byte offset, both counted from 1.
std::string LineAndColumn(const std::string& text, size_t offset) {
  size_t line = 1, column = 1;
  for (size_t i = 0; i < offset && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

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
  size_t failed_at = 0;
  if (!ParseJsonText(text, &json, DuplicateMembers::kRefused, &failed_at)) {
    *error = path + ": not valid JSON: " +
             (failed_at == kDuplicateMember ? std::string("a member named twice in one object")
                                            : "the grammar fails at " + LineAndColumn(text, failed_at));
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
