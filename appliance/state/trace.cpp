#include <string>
#include <utility>

#include "appliance/io/escaped_bytes.h"
#include "appliance/io/write_all.h"
#include "appliance/state/appliance_state.h"

namespace kova::appliance {
namespace {

int g_trace_fd = -1;

// A function-local static, so that no static constructor runs in a process that never sets it.
std::function<void(const std::string&)>& LockHook() {
  static std::function<void(const std::string&)> hook;
  return hook;
}

}  // namespace

void SetTraceFd(int fd) { g_trace_fd = fd; }

void SetLockHook(std::function<void(const std::string& path)> hook) {
  LockHook() = std::move(hook);
}

void RunLockHook(const std::string& path) {
  if (LockHook()) LockHook()(path);
}

bool Tracing() { return g_trace_fd >= 0; }

void Trace(const char* call, std::string_view arg1, std::string_view arg2) {
  if (g_trace_fd < 0) return;
  std::string line = call;
  if (!arg1.empty() || !arg2.empty()) {
    line += ' ';
    AppendEscaped(&line, arg1, Spaces::kEscaped);
  }
  if (!arg2.empty()) {
    line += ' ';
    AppendEscaped(&line, arg2, Spaces::kEscaped);
  }
  line += '\n';
  // One write for the whole line where the descriptor allows, so lines of processes that share
  // the descriptor do not interleave.
  WriteAll(g_trace_fd, line);
}

}  // namespace kova::appliance
