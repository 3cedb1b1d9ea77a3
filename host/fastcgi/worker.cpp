// A worker's loop: a connection taken in its own accept4 and handed to libfcgi once its head is
// checked (libfcgi allocates what a parameter record's lengths claim, and ends the process when
// it cannot); get_icon in a child of its own; the children reaped on SIGCHLD.
// How and why: host/README.md, "The persistent mode's processes".
#include "host/fastcgi/worker.h"

#include <fcgiapp.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "appliance/webapi/host_output.h"
#include "host/dispatch/appliance_setup.h"
#include "host/dispatch/dispatcher.h"
#include "host/dispatch/error_answer.h"
#include "host/fastcgi/fastcgi_records.h"
#include "host/fastcgi/request_head.h"
#include "host/log/log_line.h"
#include "host/web/cgi_input_reader.h"
#include "host/web/request_timer.h"
#include "host/web/signal_handler.h"
#include "host/web/web_request.h"

namespace kova::host {
namespace {

// Downloads being sent by children of one worker; past it a download is answered 503.
constexpr int kMaxDownloads = 32;

// The worker's current request.
FCGX_Request g_request;
bool g_request_open = false;

// The worker's download children, kept by the SIGCHLD handler: a pid (0: a free place),
// since when it is stopped (0: it runs), and once it has ended, its wait status + 1.
struct Download {
  volatile sig_atomic_t pid = 0;
  volatile sig_atomic_t ended = 0;
  std::atomic<long long> stopped_since{0};
};
Download g_downloads[kMaxDownloads];

// Holds SIGCHLD off until the mask is set back to `*saved`.
void HoldChildSignal(sigset_t* saved) {
  sigset_t child;
  sigemptyset(&child);
  sigaddset(&child, SIGCHLD);
  sigprocmask(SIG_BLOCK, &child, saved);
}

void OnChildEvent(int) {
  const int saved_errno = errno;
  int status;
  pid_t pid;
  while ((pid = waitpid(-1, &status, WNOHANG | WUNTRACED | WCONTINUED)) > 0) {
    for (Download& download : g_downloads) {
      if (download.pid != pid || download.ended != 0) continue;
      if (WIFSTOPPED(status))
        download.stopped_since = NowMs();
      else if (WIFCONTINUED(status))
        download.stopped_since = 0;
      else
        download.ended = status + 1;
    }
  }
  errno = saved_errno;
}

// Frees the places of the children that have ended (logging those that a signal ended),
// ends those that have stayed stopped for `limit_ms`, and sets the worker's wake-up for the
// next that would. The number of children left.
int LookAtDownloads(long long limit_ms) {
  int running = 0;
  bool stopped = false;
  for (Download& download : g_downloads) {
    if (download.pid == 0) continue;
    const int ended = download.ended;
    if (ended != 0 && WIFSIGNALED(ended - 1))
      LogHostLine("a download (" + std::to_string(download.pid) + ") was ended by signal " +
                  std::to_string(WTERMSIG(ended - 1)));
    if (ended != 0) {
      download.ended = 0;
      download.pid = 0;
    } else {
      ++running;
      stopped = stopped || download.stopped_since != 0;
    }
  }
  long long wake = 0;
  if (stopped) {
    // Held off, so that no pid is reaped (and taken by another process) between look and kill.
    sigset_t saved;
    HoldChildSignal(&saved);
    for (const Download& download : g_downloads) {
      const long long since = download.stopped_since;
      if (download.pid == 0 || download.ended != 0 || since == 0) continue;
      if (NowMs() - since >= limit_ms)
        kill(download.pid, SIGKILL);
      else if (wake == 0 || since + limit_ms < wake)
        wake = since + limit_ms;
    }
    sigprocmask(SIG_SETMASK, &saved, nullptr);
  }
  WakeAt(wake);
  return running;
}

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

// The download child's end, first of what exit runs: a handler that ends its process inside
// the download completes its answer here, and the process ends without the rest of exit's
// work (the destructors of everything it inherited).
[[noreturn]] void EndDownload() {
  FinishRequest();
  _exit(0);
}

CgiInput ReadRequestInput() {
  CgiInput input = CgiVariables(
      [](const char* name) -> const char* { return FCGX_GetParam(name, g_request.envp); });
  ReadAnnouncedBody(
      &input,
      [](char* buffer, size_t size) -> long {
        return FCGX_GetStr(buffer, size > INT_MAX ? INT_MAX : static_cast<int>(size), g_request.in);
      },
      [] { return FCGX_GetChar(g_request.in) != EOF; });
  return input;
}

void SendAnswer(const Answer& answer) {
  const std::string head = AnswerHead(answer);
  if (SendToClient(head.data(), head.size())) SendToClient(answer.body.data(), answer.body.size());
}

Answer Handle(const Loaded& loaded, ParsedRequest* request, const WebLimits& limits) {
  StartHandlerTimer(limits.handler_seconds, limits.write_idle_seconds, g_request.ipcFd,
                    LateAnswerRecords(static_cast<unsigned>(g_request.requestId)));
  StartAnotherRequest();
  Answer answer = Dispatch(loaded.module, request->key, std::move(request->params), true).answer;
  StopTimer();
  return answer;
}

// Answers the download in a child; false when none can be started (logged, unless this
// worker sends kMaxDownloads already).
bool AnswerInChild(Loaded* loaded, ParsedRequest* request, const WorkerSetup& setup, int reserve) {
  Download* place = nullptr;
  for (Download& download : g_downloads)
    if (download.pid == 0) place = &download;
  if (place == nullptr) return false;
  sigset_t saved;
  HoldChildSignal(&saved);  // until its place holds its pid
  const pid_t worker = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != worker) _exit(0);
    close(setup.listener);
    close(reserve);
    signal(SIGCHLD, SIG_DFL);
    sigprocmask(SIG_SETMASK, &saved, nullptr);
    std::atexit(EndDownload);
    SendAnswer(Handle(*loaded, request, setup.limits));
    EndDownload();
  }
  if (pid > 0) {
    place->stopped_since = 0;
    place->ended = 0;
    place->pid = pid;
  }
  sigprocmask(SIG_SETMASK, &saved, nullptr);
  if (pid < 0) {
    LogHostLine("cannot start a download: " + std::string(std::strerror(errno)));
    return false;
  }
  // Let go of the connection without an answer or a shutdown: the child answers on it.
  FCGX_Detach(&g_request);
  FCGX_Free(&g_request, 1);
  g_request_open = false;
  return true;
}

void Serve(Loaded* loaded, const WorkerSetup& setup, int reserve, int fd) {
  const long long deadline = NowMs() + setup.limits.read_seconds * 1000LL;
  const HeadVerdict head = AwaitRequestHead(fd, deadline);
  if (head.kind == HeadVerdict::Kind::kUnknownType) {
    const std::string unknown = UnknownTypeRecord(head.type);
    send(fd, unknown.data(), unknown.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  }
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
    } else if (request.key.api == "KOVA.Backup.App" && request.key.version == 1 &&
               request.key.method == "get_icon") {  // its handler ends its process
      if (AnswerInChild(loaded, &request, setup, reserve)) return;
      answer = HostErrorAnswer(503);
      answer.extra_headers = "Retry-After: 1\r\n";
    } else {
      setup.slot->ends_at_ms = NowMs() + setup.limits.handler_seconds * 1000LL + kHandlerGraceMs;
      answer = Handle(*loaded, &request, setup.limits);
      setup.slot->ends_at_ms = 0;
    }
  }
  SendAnswer(answer);
  FinishRequest();
  // Only a late request's read timer is still running here.
  if (input.late) StopTimer();
}

// Takes a waiting connection with the descriptor kept in reserve: what a worker that has no
// descriptor left does, so that the connection does not come back to it at once. The
// connection is closed unless the reserve can be had again (the limit has been raised): then
// it is returned, to be served.
int TakeWithReserve(int listener, int* reserve) {
  close(*reserve);
  const int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  *reserve = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (fd < 0 || *reserve >= 0) return fd;
  close(fd);
  *reserve = open("/dev/null", O_RDONLY | O_CLOEXEC);
  LogHostLine("a connection refused: this worker has no descriptor left for it");
  return -1;
}

}  // namespace

void Work(Loaded* loaded, const WorkerSetup& setup) {
  kova::webapi::SetDownloadWriter(SendToClient);
  std::atexit(FinishRequest);
  InstallRequestTimer();
  // No listening socket for libfcgi: the worker accepts and hands it the connection.
  FCGX_InitRequest(&g_request, -1, 0);
  SetSignalHandler(SIGCHLD, OnChildEvent, SA_RESTART);
  const long long stop_limit_ms = setup.limits.write_idle_seconds * 1000LL;
  int reserve = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (reserve < 0) {
    LogHostLine("cannot keep a descriptor in reserve: " + std::string(std::strerror(errno)));
    std::exit(1);
  }
  for (int done = 0; done < kRequestsPerWorker;) {
    LookAtDownloads(stop_limit_ms);
    int fd = accept4(setup.listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EMFILE || errno == ENFILE) {
        fd = TakeWithReserve(setup.listener, &reserve);
      } else if (errno == EBADF || errno == EINVAL || errno == ENOTSOCK || errno == EFAULT) {
        LogHostLine("cannot take connections: " + std::string(std::strerror(errno)));
        std::exit(1);
      }
      if (fd < 0) continue;  // a signal, a while without a connection, or one gone already
    }
    ++done;
    Serve(loaded, setup, reserve, fd);
  }
  // Its downloads die with it: they are waited for first.
  sigset_t saved;
  HoldChildSignal(&saved);
  while (LookAtDownloads(stop_limit_ms) > 0) sigsuspend(&saved);
  std::exit(0);
}

}  // namespace kova::host
