// How a worker answers one connection:
// - it waits for the connection in a blocking accept4 of its own: the kernel hands each new
//   connection to one of the workers waiting there, so none is woken for a connection that
//   another takes (as a readiness wait on the socket does, however exclusive);
// - the request head (BEGIN_REQUEST and the parameters) must be whole and sound within the
//   read time limit before libfcgi reads it (host/fastcgi/request_head.h); the body too must
//   have arrived by then, or the answer is the host's 408;
// - the handler runs under the handler time limit (host/web/request_timer.h);
// - a method whose handler ends its process (a download) is handed with its connection to the
//   download processes, one of which answers it in a child of its own
//   (host/fastcgi/download_process.h), while the worker lets go of the connection and takes
//   the next; only when the hand-over fails does the worker fork the child itself;
// - once the request's input has been read to its end, the connection is closed at once after
//   the answer: libfcgi would otherwise shut down its sending side and wait for the web
//   server's end of file on every request;
// - a connection is closed once its request is answered, also when the front end asked for it
//   to be kept (FCGI_KEEP_CONN, which libfcgi honours by leaving it open): a front end reopens,
//   and a worker never holds a connection between requests;
// - a worker out of descriptors refuses a connection cleanly: it gives up the descriptor it
//   keeps in reserve for that, takes the connection and closes it, instead of being woken for
//   it again and again.
//
// Its signals have handlers that restart what they interrupt, so that none disturbs a
// request: SIGCHLD reaps the download children of this worker as they end, the loaded
// process's end raises a flag, SIGIO says that the appliance state changed
// (host/fastcgi/loaded_state.h). Waiting in accept4, the worker sees each at once, since the
// socket's receive timeout keeps accept4 from being restarted.
#include "host/fastcgi/worker.h"

#include <fcgiapp.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "appliance/webapi/host_output.h"
#include "host/dispatch/appliance_setup.h"
#include "host/dispatch/dispatcher.h"
#include "host/fastcgi/download_child.h"
#include "host/fastcgi/download_children.h"
#include "host/fastcgi/download_handoff.h"
#include "host/fastcgi/fastcgi_records.h"
#include "host/fastcgi/process_watch.h"
#include "host/fastcgi/request_head.h"
#include "host/log/log_line.h"
#include "host/web/cgi_input_reader.h"
#include "host/web/request_timer.h"
#include "host/web/signal_handler.h"
#include "host/web/web_request.h"

namespace kova::host {
namespace {

// Downloads being sent by children of one worker; a worker with this many waits for one.
constexpr int kMaxDownloads = 32;

// The worker's current request.
FCGX_Request g_request;
bool g_request_open = false;

volatile sig_atomic_t g_loaded_ended = 0;

void OnLoadedEnded(int) { g_loaded_ended = 1; }

bool SendToClient(const char* data, size_t size) {
  NoteAnswerBegun();
  while (size > 0) {
    const int chunk = size > INT_MAX ? INT_MAX : static_cast<int>(size);
    if (FCGX_PutStr(data, chunk, g_request.out) != chunk) return false;
    NoteAnswerProgress();
    data += chunk;
    size -= static_cast<size_t>(chunk);
  }
  return true;
}

// Sends what is buffered and ends the request; also run by exit.
void FinishRequest() {
  if (!g_request_open) return;
  g_request_open = false;
  if (g_request.in != nullptr && FCGX_HasSeenEOF(g_request.in) == EOF &&
      FCGX_GetError(g_request.in) == 0)
    FCGX_Detach(&g_request);
  FCGX_Finish_r(&g_request);
  // Left open only when the front end asked to keep the connection.
  if (g_request.ipcFd >= 0) {
    close(g_request.ipcFd);
    g_request.ipcFd = -1;
  }
}

// Lets go of the connection without an answer or a shutdown: another process answers on it.
void ReleaseRequest() {
  FCGX_Detach(&g_request);
  FCGX_Free(&g_request, 1);
  g_request_open = false;
}

CgiInput ReadRequestInput() {
  CgiInput input = CgiVariables(
      [](const char* name) -> const char* { return FCGX_GetParam(name, g_request.envp); });
  ReadAnnouncedBody(
      &input,
      [](char* buffer, size_t size) -> long {
        return FCGX_GetStr(buffer, size > INT_MAX ? INT_MAX : static_cast<int>(size),
                           g_request.in);
      },
      [] { return FCGX_GetChar(g_request.in) != EOF; });
  return input;
}

// The answer to a request whose handler runs too long.
const std::string& LateAnswer() {
  return LateAnswerRecords(static_cast<unsigned>(g_request.requestId));
}

void SendAnswer(const Answer& answer) {
  const std::string head = AnswerHead(answer);
  if (SendToClient(head.data(), head.size())) SendToClient(answer.body.data(), answer.body.size());
}

Answer RunHandler(Loaded* loaded, ParsedRequest* request, const WebLimits& limits) {
  StartHandlerTimer(limits.handler_seconds, g_request.ipcFd, LateAnswer());
  StartAnotherRequest();
  Answer answer = Dispatch(loaded->module, request->key, std::move(request->params), true).answer;
  StopTimer();
  return answer;
}

// The methods whose handler sends a download and then ends its process.
bool EndsItsProcess(const MethodKey& key) {
  return key.api == "KOVA.Backup.App" && key.version == 1 && key.method == "get_icon";
}

// Takes a waiting connection with the descriptor kept in reserve: what a worker that has no
// descriptor left does, so that the connection does not come back to it at once. The
// connection is closed unless the reserve can be had again (the limit has been raised): then
// it is returned, to be served.
int TakeWithReserve(int* reserve) {
  close(*reserve);
  const int fd = accept4(0, nullptr, nullptr, SOCK_CLOEXEC);
  *reserve = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (fd < 0 || *reserve >= 0) return fd;
  close(fd);
  *reserve = open("/dev/null", O_RDONLY | O_CLOEXEC);
  LogHostLine("a connection refused: this worker has no descriptor left for it");
  return -1;
}

// Answers the download in a child of this worker, when the download process cannot take it.
// The child closes what the worker holds that it does not need: the descriptors of the setup
// and `reserve`.
void AnswerInChild(Loaded* loaded, ParsedRequest* request, const WorkerSetup& setup, int reserve) {
  WaitForDownloads(kMaxDownloads - 1);
  if (!ForkDownloadChild(loaded, g_request.ipcFd, static_cast<unsigned>(g_request.requestId),
                         request, setup.limits, LateAnswer(),
                         {setup.ask_fd, setup.handoff_fd, reserve})) {
    SendAnswer(BusyAnswer());
    FinishRequest();
    return;
  }
  ReleaseRequest();
}

void AnswerDownloadElsewhere(Loaded* loaded, ParsedRequest* request, CgiInput* input,
                             const WorkerSetup& setup, int reserve) {
  Handoff handoff;
  handoff.request_id = static_cast<unsigned>(g_request.requestId);
  handoff.input = std::move(*input);
  if (SendHandoff(setup.handoff_fd, g_request.ipcFd, handoff))
    ReleaseRequest();
  else
    AnswerInChild(loaded, request, setup, reserve);
}

void Serve(Loaded* loaded, const WorkerSetup& setup, int reserve, int fd) {
  const long long deadline = NowMs() + setup.limits.read_seconds * 1000LL;
  const HeadVerdict head = AwaitRequestHead(fd, deadline);
  if (head.kind != HeadVerdict::Kind::kComplete) {
    if (!head.reason.empty()) LogHostLine("a connection closed unanswered: " + head.reason);
    close(fd);
    return;
  }
  // libfcgi takes a connection that is open already when it is told to keep it.
  g_request.ipcFd = fd;
  g_request.keepConnection = 1;
  StartReadTimer(deadline - NowMs());
  if (FCGX_Accept_r(&g_request) != 0) {
    StopTimer();
    LogHostLine("a connection closed unanswered: libfcgi refused its request");
    return;
  }
  g_request_open = true;
  CgiInput input = ReadRequestInput();
  input.late = ReadTimedOut();
  // A late request is answered while the timer still interrupts every wait, so that neither
  // its answer nor libfcgi's wait for the server's end of file can hold the worker.
  if (!input.late) StopTimer();
  ParsedRequest request;
  Answer answer;
  if (TakeWebRequest(input, &request, &answer)) {
    loaded->RefreshState();
    if (!loaded->state_ok || !loaded->module_ok) {
      answer = HostErrorAnswer(500);
    } else if (EndsItsProcess(request.key)) {
      AnswerDownloadElsewhere(loaded, &request, &input, setup, reserve);
      return;
    } else {
      answer = RunHandler(loaded, &request, setup.limits);
    }
  }
  SendAnswer(answer);
  FinishRequest();
  // Only a late request's read timer is still running here.
  if (input.late) StopTimer();
}

}  // namespace

bool PrepareListeningSocket() {
  const int flags = fcntl(0, F_GETFL);
  const struct timeval idle = {kSpareIdleSeconds, 0};
  return flags >= 0 && fcntl(0, F_SETFL, flags & ~O_NONBLOCK) == 0 &&
         setsockopt(0, SOL_SOCKET, SO_RCVTIMEO, &idle, sizeof idle) == 0;
}

bool Work(Loaded* loaded, const WorkerSetup& setup) {
  kova::webapi::SetDownloadWriter(SendToClient);
  std::atexit(FinishRequest);
  InstallRequestTimer();
  // No listening socket: every connection is accepted here and handed over open.
  FCGX_InitRequest(&g_request, -1, 0);
  loaded->WatchState();
  ReapDownloadsAsTheyEnd();
  // A process that took a loaded process's place forks its workers with this set: each
  // starts with its own parent alive (the signal is still blocked here, so an end that comes
  // before the handler is not missed).
  g_loaded_ended = 0;
  SetSignalHandler(kLoadedEndedSignal, OnLoadedEnded, SA_RESTART);
  sigset_t ended;
  sigemptyset(&ended);
  sigaddset(&ended, kLoadedEndedSignal);
  sigprocmask(SIG_UNBLOCK, &ended, nullptr);  // blocked until its handler was there
  // Given up to take and refuse a connection when no other descriptor is left.
  int reserve = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (reserve < 0) {
    LogHostLine("cannot keep a descriptor in reserve: " + std::string(std::strerror(errno)));
    std::exit(1);
  }
  // A successor is claimed once the loaded process has ended this long ago: its keeper,
  // which looks sooner, takes its place unless it has ended too.
  long long claim_at = 0;
  long long idle_since = NowMs();
  for (int done = 0; done < kRequestsPerWorker;) {
    LogEndedDownloads();
    if (g_loaded_ended && claim_at == 0) claim_at = NowMs() + kClaimDelayMs;
    if (claim_at != 0 && NowMs() < claim_at) WakeAt(claim_at);  // out of accept4 then
    if (claim_at != 0 && NowMs() >= claim_at) {
      WakeAt(0);
      if (!StillRunning(setup.server)) break;
      int none = 0;
      if (!setup.board->successor.compare_exchange_strong(none, getpid())) break;
      LogHostLine("the loaded process (" + std::to_string(setup.parent) +
                  ") and its keeper have ended; a worker (" + std::to_string(getpid()) +
                  ") takes its place");
      for (int fd : {reserve, setup.ask_fd, setup.handoff_fd}) close(fd);
      loaded->ForgetWatch();
      SetSignalHandler(kLoadedEndedSignal, SIG_DFL, SA_RESTART);
      g_loaded_ended = 0;
      return true;
    }
    int fd = accept4(0, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EMFILE || errno == ENFILE) {
        fd = TakeWithReserve(&reserve);
      } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
        // A while without a connection (the socket's receive timeout).
        if (setup.spare && claim_at == 0 &&
            NowMs() - idle_since >= kSpareIdleSeconds * 1000LL)
          break;
      } else if (errno == EBADF || errno == EINVAL || errno == ENOTSOCK || errno == EFAULT) {
        LogHostLine("cannot take connections: " + std::string(std::strerror(errno)));
        std::exit(1);
      }
      if (fd < 0) continue;  // a signal, or a connection that went away before it was taken
    }
    ++done;
    if (setup.board->busy.fetch_add(1) + 1 >= setup.board->live.load()) {
      const char more = 1;
      if (write(setup.ask_fd, &more, 1) < 0) {
        // the loaded process has been asked already, or has ended
      }
    }
    Serve(loaded, setup, reserve, fd);
    setup.board->busy.fetch_sub(1);
    idle_since = NowMs();
  }
  WaitForDownloads(0);
  std::exit(0);
}

}  // namespace kova::host
