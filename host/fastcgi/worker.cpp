// How a worker answers one connection:
// - it waits for the connection in a blocking accept4 of its own, which the kernel hands to
//   one waiting worker (a stopped worker waits nowhere); libfcgi then reads the request from
//   that connection (FCGX_Accept_r on an open connection) and writes the answer. The worker
//   takes the connection itself, rather than letting libfcgi accept, for one reason: libfcgi
//   trusts the lengths a parameter record gives (their sum can wrap around to a small buffer
//   that it then fills), so it may read only a request head that host/fastcgi/request_head.h
//   has checked, and that check must come between the accept and libfcgi's first read;
// - the request head and the body must be whole within the read time limit, or the answer is
//   the host's 408; the handler runs under the handler time limit (host/web/request_timer.h);
// - get_icon, whose handler ends its process, runs in a child of the worker, which closes the
//   listening socket, answers on the connection through libfcgi and ends; the worker lets go
//   of the connection and takes the next. The child dies with the worker (PR_SET_PDEATHSIG);
//   once its download has begun its limit is on progress (the write idle limit, lighttpd's own
//   for a client that takes nothing), and the worker ends a child that stays stopped that long.
//   SIGCHLD reaps the children as they end, whatever the worker is waiting in;
// - once the request's input has been read to its end, the connection is closed at once after
//   the answer: libfcgi would otherwise shut down its sending side and wait for the web
//   server's end of file on every request. A connection is closed once its request is
//   answered, also when the front end asked for it to be kept (FCGI_KEEP_CONN);
// - a worker out of descriptors refuses a connection cleanly: it gives up the descriptor it
//   keeps in reserve for that, takes the connection and closes it, instead of being woken for
//   it again and again.
// The listening socket's receive timeout keeps accept4 from being restarted after a signal's
// handler, so that the worker acts at once on what its signals said.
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

// The worker's download children, kept by the SIGCHLD handler: a child's pid (0: a free
// place), and since when it is stopped (0: it runs).
struct Download {
  volatile sig_atomic_t pid = 0;
  std::atomic<long long> stopped_since{0};
};
Download g_downloads[kMaxDownloads];
// The last children that a signal ended, for the log.
constexpr unsigned kEndedKept = 8;
volatile sig_atomic_t g_ended_pid[kEndedKept], g_ended_signal[kEndedKept];
std::atomic<unsigned> g_ended_count{0};
unsigned g_ended_logged = 0;

void OnChildEvent(int) {
  const int saved_errno = errno;
  int status;
  pid_t pid;
  while ((pid = waitpid(-1, &status, WNOHANG | WUNTRACED | WCONTINUED)) > 0) {
    for (Download& download : g_downloads) {
      if (download.pid != pid) continue;
      if (WIFSTOPPED(status)) {
        download.stopped_since = NowMs();
      } else if (WIFCONTINUED(status)) {
        download.stopped_since = 0;
      } else {
        download.pid = 0;
        if (WIFSIGNALED(status)) {
          const unsigned at = g_ended_count.load();
          g_ended_pid[at % kEndedKept] = pid;
          g_ended_signal[at % kEndedKept] = WTERMSIG(status);
          g_ended_count.store(at + 1);
        }
      }
    }
  }
  errno = saved_errno;
}

void LogEndedDownloads() {
  const unsigned count = g_ended_count.load();
  if (count - g_ended_logged > kEndedKept) g_ended_logged = count - kEndedKept;
  for (; g_ended_logged != count; ++g_ended_logged)
    LogHostLine("a download (" + std::to_string(g_ended_pid[g_ended_logged % kEndedKept]) +
                ") was ended by signal " +
                std::to_string(g_ended_signal[g_ended_logged % kEndedKept]));
}

// Ends the children that have stayed stopped for `limit_ms`, and sets the worker's wake-up
// for the next that would. The number of children still running.
int EndStoppedDownloads(long long limit_ms) {
  int running = 0;
  bool stopped = false;
  for (const Download& download : g_downloads) {
    running += download.pid != 0 ? 1 : 0;
    stopped = stopped || (download.pid != 0 && download.stopped_since != 0);
  }
  long long wake = 0;
  if (stopped) {
    // Held off, so that no pid is reaped (and taken by another process) between look and kill.
    sigset_t child, saved;
    sigemptyset(&child);
    sigaddset(&child, SIGCHLD);
    sigprocmask(SIG_BLOCK, &child, &saved);
    for (const Download& download : g_downloads) {
      const long long since = download.stopped_since;
      if (download.pid == 0 || since == 0) continue;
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
        return FCGX_GetStr(buffer, size > INT_MAX ? INT_MAX : static_cast<int>(size),
                           g_request.in);
      },
      [] { return FCGX_GetChar(g_request.in) != EOF; });
  return input;
}

const std::string& LateAnswer() {
  return LateAnswerRecords(static_cast<unsigned>(g_request.requestId));
}

void SendAnswer(const Answer& answer) {
  const std::string head = AnswerHead(answer);
  if (SendToClient(head.data(), head.size())) SendToClient(answer.body.data(), answer.body.size());
}

Answer Handle(const Loaded& loaded, ParsedRequest* request, const WebLimits& limits) {
  StartHandlerTimer(limits.handler_seconds, limits.write_idle_seconds, g_request.ipcFd,
                    LateAnswer());
  StartAnotherRequest();
  Answer answer = Dispatch(loaded.module, request->key, std::move(request->params), true).answer;
  StopTimer();
  return answer;
}

// The methods whose handler sends a download and then ends its process.
bool EndsItsProcess(const MethodKey& key) {
  return key.api == "KOVA.Backup.App" && key.version == 1 && key.method == "get_icon";
}

// Answers the download in a child; false, logged, when none can be started.
bool AnswerInChild(Loaded* loaded, ParsedRequest* request, const WorkerSetup& setup,
                   int reserve) {
  Download* place = nullptr;
  for (Download& download : g_downloads)
    if (download.pid == 0) place = &download;
  if (place == nullptr) {
    LogHostLine("a download refused: this worker sends " + std::to_string(kMaxDownloads) +
                " already");
    return false;
  }
  sigset_t child, saved;
  sigemptyset(&child);
  sigaddset(&child, SIGCHLD);
  sigprocmask(SIG_BLOCK, &child, &saved);  // until its place holds its pid
  const pid_t worker = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != worker) _exit(0);
    close(setup.listener);
    close(reserve);
    loaded->ForgetWatch();
    signal(SIGCHLD, SIG_DFL);
    sigprocmask(SIG_SETMASK, &saved, nullptr);
    std::atexit(EndDownload);
    SendAnswer(Handle(*loaded, request, setup.limits));
    EndDownload();
  }
  if (pid > 0) {
    place->stopped_since = 0;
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
    const std::string record = UnknownTypeRecord(head.type);
    if (send(fd, record.data(), record.size(), MSG_NOSIGNAL | MSG_DONTWAIT) < 0) {
      // the peer has gone already
    }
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
    } else if (EndsItsProcess(request.key)) {
      if (AnswerInChild(loaded, &request, setup, reserve)) return;
      answer = HostErrorAnswer(503);
      answer.extra_headers = "Retry-After: 1\r\n";
    } else {
      setup.slot->ends_at_ms =
          NowMs() + setup.limits.handler_seconds * 1000LL + kHandlerGraceMs;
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
  loaded->WatchState();
  SetSignalHandler(SIGCHLD, OnChildEvent, SA_RESTART);
  const long long stop_limit_ms = setup.limits.write_idle_seconds * 1000LL;
  int reserve = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (reserve < 0) {
    LogHostLine("cannot keep a descriptor in reserve: " + std::string(std::strerror(errno)));
    std::exit(1);
  }
  for (int done = 0; done < kRequestsPerWorker;) {
    LogEndedDownloads();
    EndStoppedDownloads(stop_limit_ms);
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
  sigset_t child, saved;
  sigemptyset(&child);
  sigaddset(&child, SIGCHLD);
  sigprocmask(SIG_BLOCK, &child, &saved);
  while (EndStoppedDownloads(stop_limit_ms) > 0) sigsuspend(&saved);
  std::exit(0);
}

}  // namespace kova::host
