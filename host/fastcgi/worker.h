// A worker of the persistent mode: forked by the backend (host/fastcgi/backend.cpp) with the
// loaded state, it answers requests from the listening socket one after another.
#pragma once

#include <atomic>

#include "host/dispatch/loaded_state.h"
#include "host/web/web_limits.h"

namespace kova::host {

// A worker's place in memory that the backend shares with its workers: while a handler runs,
// when the backend ends the worker should its own timer not (0: no handler runs).
struct WorkerSlot {
  std::atomic<long long> ends_at_ms{0};
};
static_assert(std::atomic<long long>::is_always_lock_free, "written without a lock");

// How long past the handler limit the backend waits for a worker's own timer.
constexpr int kHandlerGraceMs = 1000;

struct WorkerSetup {
  int listener;  // the listening socket: blocking, with a receive timeout
  WebLimits limits;
  WorkerSlot* slot;
};

// Answers up to kRequestsPerWorker requests, which bounds what a module that leaks can pile
// up, then ends the process once its downloads have ended.
[[noreturn]] void Work(Loaded* loaded, const WorkerSetup& setup);

constexpr int kRequestsPerWorker = 10000;

}  // namespace kova::host
