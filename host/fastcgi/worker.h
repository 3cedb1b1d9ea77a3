// A worker of the persistent mode: a child of the process that loaded the module, answering
// requests from the listening socket (descriptor 0, non-blocking) one after another.
#pragma once

#include <atomic>

#include "host/fastcgi/loaded_state.h"
#include "host/web/web_limits.h"

namespace kova::host {

// In memory that the loaded process shares with its workers.
struct WorkerBoard {
  std::atomic<int> busy{0};  // workers between a connection and its end
  std::atomic<int> live{0};  // workers running, as the loaded process counts them
};

struct WorkerSetup {
  WorkerBoard* board = nullptr;
  int ask_fd = -1;     // a byte written here asks the loaded process for one more worker
  bool spare = false;  // started because all were busy: ends when it has been idle a while
  WebLimits limits;
};

// Answers requests until kRequestsPerWorker are done, or a spare has been idle for
// kSpareIdleSeconds, then ends the process once its downloads have ended.
[[noreturn]] void Work(Loaded* loaded, const WorkerSetup& setup);

constexpr int kRequestsPerWorker = 10000;
constexpr int kSpareIdleSeconds = 10;

}  // namespace kova::host
