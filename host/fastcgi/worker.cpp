// How a worker answers one connection:
// - the request head (BEGIN_REQUEST and the parameters) must be whole and sound within the
//   read time limit before libfcgi reads it (host/fastcgi/request_head.h); the body too must
//   have arrived by then, or the answer is the host's 408;
// - the handler runs under the handler time limit (host/web/request_timer.h);
// - a method whose handler ends its process (a download) runs in a child forked for it, which
//   answers and ends, while the worker lets go of the connection and takes the next;
// - once the request's input has been read to its end, the connection is closed at once after
//   the answer: libfcgi would otherwise shut down its sending side and wait for the web
//   server's end of file on every request;
// - a connection is closed once its request is answered, also when the front end asked for it
//   to be kept (FCGI_KEEP_CONN, which libfcgi honours by leaving it open): a front end reopens,
//   and a worker never holds a connection between requests;
// - a worker out of descriptors refuses a connection cleanly: it gives up the descriptor it
//   keeps in reserve for that, takes the connection and closes it, instead of being woken for
//   it again and again.
#include "host/fastcgi/worker.h"

#include <fcgiapp.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/epoll.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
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
#include "host/web/cgi_input_reader.h"
#include "host/dispatch/dispatcher.h"
#include "host/fastcgi/process_watch.h"
#include "host/fastcgi/request_head.h"
#include "host/web/request_timer.h"
#include "host/web/web_request.h"

namespace kova::host {
namespace {

// Downloads being sent by children of one worker; a worker with this many waits for one.
constexpr int kMaxDownloads = 32;

// The worker's current request.
FCGX_Request g_request;
bool g_request_open = false;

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

// Sends what is buffered and ends the request; also run by exit, so that a handler that ends
// the process inside a download still completes its answer.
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

void AppendRecord(std::string* out, int type, const std::string& content) {
  const unsigned id = static_cast<unsigned>(g_request.requestId);
  const size_t size = content.size();
  const char header[8] = {1, static_cast<char>(type), static_cast<char>(id >> 8),
                          static_cast<char>(id & 0xff), static_cast<char>(size >> 8),
                          static_cast<char>(size & 0xff), 0, 0};
  out->append(header, 8);
  out->append(content);
}

// The answer to a request whose handler runs too long, as FastCGI records written straight
// to the connection: the host's 504, the end of the output stream and of the request. Made
// again only for another request id (the web server uses one id per connection, mostly the
// same), not before every handler.
const std::string& LateAnswerRecords() {
  static const std::string late = AnswerBytes(HostErrorAnswer(504), true);
  static int made_for = -1;
  static std::string records;
  if (made_for != g_request.requestId) {
    records.clear();
    AppendRecord(&records, 6, late);  // FCGI_STDOUT
    AppendRecord(&records, 6, "");
    AppendRecord(&records, 3, std::string(8, '\0'));  // FCGI_END_REQUEST: complete, status 0
    made_for = g_request.requestId;
  }
  return records;
}

void SendAnswer(const Answer& answer) {
  const std::string bytes = AnswerBytes(answer, true);
  SendToClient(bytes.data(), bytes.size());
}

Answer RunHandler(Loaded* loaded, ParsedRequest* request, const WebLimits& limits) {
  StartHandlerTimer(limits.handler_seconds, g_request.ipcFd, LateAnswerRecords());
  StartAnotherRequest();
  Answer answer = Dispatch(loaded->module, request->key, std::move(request->params), true).answer;
  StopTimer();
  return answer;
}

// The methods whose handler sends a download and then ends its process.
bool EndsItsProcess(const MethodKey& key) {
  return key.api == "KOVA.Backup.App" && key.version == 1 && key.method == "get_icon";
}

int ReapDownloads(bool wait) {
  int ended = 0, status;
  pid_t pid;
  while ((pid = waitpid(-1, &status, wait && ended == 0 ? 0 : WNOHANG)) > 0) {
    ++ended;
    if (WIFSIGNALED(status))
      LogHostLine("a download (" + std::to_string(pid) + ") was ended by signal " +
                  std::to_string(WTERMSIG(status)));
  }
  return ended;
}

// What a worker holds that its download children do not need.
struct WorkerDescriptors {
  int waiting = -1;  // the epoll set
  int children = -1;  // SIGCHLD as a descriptor in it
  int ask = -1;  // asks the loaded process for a spare
  int reserve = -1;  // given up to take and refuse a connection when no other is left
};

// Takes a waiting connection and closes it: what a worker that has no descriptor left for it
// does, so that the connection does not wake it again at once.
void RefuseConnection(WorkerDescriptors* own) {
  close(own->reserve);
  const int fd = accept4(0, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd >= 0) close(fd);
  own->reserve = open("/dev/null", O_RDONLY | O_CLOEXEC);
  LogHostLine("a connection refused: this worker has no descriptor left for it");
}

// Answers the request in a child; the worker only lets go of the connection.
void AnswerInChild(Loaded* loaded, ParsedRequest* request, const WebLimits& limits,
                   const WorkerDescriptors& own, int* downloads) {
  if (*downloads >= kMaxDownloads) *downloads -= ReapDownloads(true);  // waits for one
  const pid_t worker = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != worker) _exit(0);
    for (int fd : {own.waiting, own.children, own.ask, own.reserve}) close(fd);
    sigset_t child;
    sigemptyset(&child);
    sigaddset(&child, SIGCHLD);
    sigprocmask(SIG_UNBLOCK, &child, nullptr);
    SendAnswer(RunHandler(loaded, request, limits));
    FinishRequest();
    _exit(0);
  }
  if (pid < 0) {
    LogHostLine("cannot start a download: " + std::string(std::strerror(errno)));
    Answer busy = HostErrorAnswer(503);
    busy.extra_headers = "Retry-After: 1\r\n";
    SendAnswer(busy);
    FinishRequest();
    return;
  }
  ++*downloads;
  // Neither an answer nor a shutdown: the child's copy of the connection stays as it is.
  FCGX_Detach(&g_request);
  FCGX_Free(&g_request, 1);
  g_request_open = false;
}

void Serve(Loaded* loaded, const WorkerSetup& setup, const WorkerDescriptors& own, int fd,
           int* downloads) {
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
    loaded->RefreshState(false);
    if (!loaded->state_ok || !loaded->module_ok) {
      answer = HostErrorAnswer(500);
    } else if (EndsItsProcess(request.key)) {
      AnswerInChild(loaded, &request, setup.limits, own, downloads);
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

bool Work(Loaded* loaded, const WorkerSetup& setup) {
  kova::webapi::SetDownloadWriter(SendToClient);
  std::atexit(FinishRequest);
  InstallRequestTimer();
  // No listening socket: every connection is accepted here and handed over open.
  FCGX_InitRequest(&g_request, -1, 0);
  // Waiting in an epoll set of its own: the listening socket with EPOLLEXCLUSIVE, so that a
  // connection wakes one worker, not every one of them; and SIGCHLD and the signal of the
  // loaded process's end as a descriptor, so that a download's child is reaped when it ends,
  // not at the next connection, and the end is seen at once by a worker that waits.
  WorkerDescriptors own;
  own.ask = setup.ask_fd;
  sigset_t watched;
  sigemptyset(&watched);
  sigaddset(&watched, SIGCHLD);
  sigaddset(&watched, kLoadedEndedSignal);
  sigprocmask(SIG_BLOCK, &watched, nullptr);
  own.children = signalfd(-1, &watched, SFD_NONBLOCK | SFD_CLOEXEC);
  own.waiting = epoll_create1(EPOLL_CLOEXEC);
  own.reserve = open("/dev/null", O_RDONLY | O_CLOEXEC);
  struct epoll_event listening = {};
  listening.events = EPOLLIN | EPOLLEXCLUSIVE;
  listening.data.fd = 0;
  struct epoll_event ended = {};
  ended.events = EPOLLIN;
  ended.data.fd = own.children;
  if (own.children < 0 || own.waiting < 0 || own.reserve < 0 ||
      epoll_ctl(own.waiting, EPOLL_CTL_ADD, 0, &listening) != 0 ||
      epoll_ctl(own.waiting, EPOLL_CTL_ADD, own.children, &ended) != 0) {
    LogHostLine("cannot wait for connections: " + std::string(std::strerror(errno)));
    std::exit(1);
  }
  // A successor is claimed once the loaded process has ended this long ago: its keeper,
  // which looks sooner, takes its place unless it has ended too.
  long long claim_at = 0;
  int downloads = 0;
  for (int done = 0; done < kRequestsPerWorker;) {
    int wait_ms = setup.spare ? kSpareIdleSeconds * 1000 : -1;
    if (claim_at != 0) {
      const long long left = claim_at - NowMs();
      if (left <= 0) {
        if (!StillRunning(setup.server)) break;
        int none = 0;
        if (!setup.board->successor.compare_exchange_strong(none, getpid())) break;
        LogHostLine("the loaded process (" + std::to_string(setup.parent) +
                    ") and its keeper have ended; a worker (" + std::to_string(getpid()) +
                    ") takes its place");
        for (int fd : {own.waiting, own.children, own.reserve, own.ask}) close(fd);
        sigprocmask(SIG_UNBLOCK, &watched, nullptr);
        return true;
      }
      wait_ms = static_cast<int>(left);
    }
    struct epoll_event ready_event;
    const int ready = epoll_wait(own.waiting, &ready_event, 1, wait_ms);
    if (ready == 0 && claim_at == 0) break;  // a spare idle for long enough
    if (ready <= 0) continue;
    if (ready_event.data.fd == own.children) {
      struct signalfd_siginfo signals[8];
      ssize_t got;
      while ((got = read(own.children, signals, sizeof signals)) > 0) {
        for (size_t i = 0; i < static_cast<size_t>(got) / sizeof signals[0]; ++i)
          if (signals[i].ssi_signo == kLoadedEndedSignal && claim_at == 0)
            claim_at = NowMs() + kClaimDelayMs;
      }
      downloads -= ReapDownloads(false);
      continue;
    }
    const int fd = accept4(0, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EMFILE || errno == ENFILE) RefuseConnection(&own);
      continue;  // or another worker took it
    }
    ++done;
    if (setup.board->busy.fetch_add(1) + 1 >= setup.board->live.load()) {
      const char more = 1;
      if (write(setup.ask_fd, &more, 1) < 0) {
        // the loaded process has been asked already, or has ended
      }
    }
    Serve(loaded, setup, own, fd, &downloads);
    setup.board->busy.fetch_sub(1);
  }
  for (int ended_now; downloads > 0 && (ended_now = ReapDownloads(true)) > 0;)
    downloads -= ended_now;
  std::exit(0);
}

}  // namespace kova::host
