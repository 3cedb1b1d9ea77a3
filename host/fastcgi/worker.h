// A worker of the persistent mode: a child of the process that loaded the module, answering
// requests from the listening socket (descriptor 0, PrepareListeningSocket) one after another.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <atomic>

#include "host/fastcgi/loaded_state.h"
#include "host/fastcgi/process_watch.h"
#include "host/web/web_limits.h"

namespace kova::host {

// In memory that the loaded process shares with its workers.
struct WorkerBoard {
  std::atomic<int> busy{0};  // workers between a connection and its end
  std::atomic<int> live{0};  // workers running, as the loaded process counts them
  // The process that takes the loaded process's place once it has ended: the first of its
  // keeper and its workers to claim it.
  std::atomic<int> successor{0};
};

// What a worker is sent when the loaded process that started it ends (PR_SET_PDEATHSIG).
constexpr int kLoadedEndedSignal = SIGUSR2;
// How long after the loaded process's end a worker claims its place.
constexpr int kClaimDelayMs = 750;

struct WorkerSetup {
  WorkerBoard* board = nullptr;
  int ask_fd = -1;     // a byte written here asks the loaded process for one more worker
  int handoff_fd = -1;  // where downloads go to the download process (download_handoff.h)
  bool spare = false;  // started because all were busy: ends when it has been idle a while
  WebLimits limits;
  pid_t parent = 0;    // the loaded process
  ProcessMark server;  // the web server
};

// Answers requests until kRequestsPerWorker are done, or a spare has been idle for
// kSpareIdleSeconds (to kSpareIdleSeconds more), then ends the process once the downloads it
// answered itself have ended. When the loaded process ends, a worker goes on answering, and
// after kClaimDelayMs either ends (the web server has gone, or another took the loaded
// process's place) or returns true: this process, which holds the loaded state and the socket
// too, is then the loaded process.
bool Work(Loaded* loaded, const WorkerSetup& setup);

constexpr int kRequestsPerWorker = 10000;
constexpr int kSpareIdleSeconds = 10;

// Prepares the listening socket (descriptor 0) for the workers, in the loaded process: they
// wait for a connection in accept4 itself, so it blocks; and it returns after
// kSpareIdleSeconds without one, and whenever a signal's handler has run (a socket with a
// receive timeout is not restarted after a signal), so that a worker waiting there sees
// what its signals said. False, with errno, when the socket refuses.
bool PrepareListeningSocket();

}  // namespace kova::host
