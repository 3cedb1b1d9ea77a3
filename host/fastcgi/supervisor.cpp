// kova-webapi --fastcgi: a FastCGI responder that the web server starts with its listening
// socket on descriptor 0 (libfcgi speaks the protocol).
//
// This process loads the appliance state ($KOVA_APPLIANCE_ROOT/appliance.json) and the module
// once and never runs a handler. It forks workers (host/fastcgi/worker.h), one per online
// processor unless --workers says otherwise, which inherit both and answer requests one after
// another, and forks a fresh worker from the loaded state whenever one ends: a handler that
// crashes or runs past its time limit takes only its worker, and with it only the request it
// was answering. When every worker is busy (slow clients, say) it forks spares, up to
// kSparesPerWorker times the workers, each of which ends once idle for a while. Nothing a
// request does is left for the next: the stand-ins never write the appliance state (they read
// it through Peek), and a worker clears what they count (the fault counter of the string
// lists among it) and their last error before every request. A worker also ends after
// kRequestsPerWorker requests, which bounds what a module that leaks can pile up. Before the
// workers it forks as many download processes (host/fastcgi/download_process.h), from which
// the child of every get_icon is forked, and replaces one that ends or stays stopped.
//
// The loaded process keeps a keeper: a child forked from it that does nothing but watch it.
// When the loaded process ends (killed, crashed) or stays stopped, the keeper, which holds
// the loaded state and the listening socket too, becomes the loaded process itself: it forks
// fresh workers and a keeper of its own, so the service answers again within about a second.
// Its workers hold the same and claim the place a little later (host/fastcgi/worker.h), so
// that the loaded process and its keeper ended together are replaced too; the first claim
// wins, the others end. The loaded process likewise replaces a keeper that ended or stopped.
// The web server cannot do this: lighttpd 1.4 starts its backend again, when it reaps it,
// only if nothing answers on the socket any more, and with workers or a keeper still there it
// takes the socket for a backend it did not start and never starts one again. Every one of
// these processes ends when the web server that started the first has ended.
//
// A child forked for every request would keep even a module's own static data apart, but the
// fork costs far more than a request (docs/benchmarks.md has the figures).
#include <fcgiapp.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <new>
#include <set>
#include <string>

#include "host/fastcgi/worker.h"
#include "host/hosts.h"
#include "host/fastcgi/download_process.h"
#include "host/fastcgi/loaded_state.h"
#include "host/fastcgi/process_watch.h"
#include "host/log/log_line.h"
#include "host/web/core_dump_guard.h"
#include "host/web/request_timer.h"
#include "host/web/signal_handler.h"
#include "host/web/web_limits.h"

namespace kova::host {
namespace {

constexpr int kSparesPerWorker = 3;
constexpr int kMinSpares = 16;
constexpr int kTickMs = 250;
// How long a stopped loaded process or keeper is waited for before it is replaced.
constexpr int kStoppedTicks = 8;

int g_wake_fd = -1;  // the write end of the loaded process's wake-up pipe

void OnChild(int) {
  const int saved = errno;
  const char byte = 0;
  if (write(g_wake_fd, &byte, 1) < 0) {
    // a wake-up is pending already
  }
  errno = saved;
}

// Ends this process (and so, through their parent-death signal, its workers) once the web
// server has gone.
void EndWithServer(const ProcessMark& server) {
  if (!StillRunning(server)) _exit(0);
}

// The keeper: returns once the loaded process `parent` has ended (or, stopped too long, has
// been ended here); this process then carries on as the loaded one.
void Keep(pid_t parent, const ProcessMark& server) {
  int stopped = 0;
  for (;;) {
    EndWithServer(server);
    if (getppid() != parent) {
      // A web server that is shutting down ends its backend first: one more look at it
      // before taking over.
      struct timespec grace = {0, kTickMs * 1000000L};
      nanosleep(&grace, nullptr);
      EndWithServer(server);
      return;
    }
    stopped = Stopped(parent) ? stopped + 1 : 0;
    if (stopped == kStoppedTicks) {
      LogHostLine("the loaded process (" + std::to_string(parent) +
                  ") is stopped; its keeper ends it and takes its place");
      kill(parent, SIGKILL);
    }
    struct timespec nap = {0, kTickMs * 1000000L};
    nanosleep(&nap, nullptr);
  }
}

struct Generation {
  Loaded* loaded = nullptr;
  WebLimits limits;
  ProcessMark server;
  WorkerBoard* board = nullptr;
  int wake[2] = {-1, -1};
  int ask[2] = {-1, -1};
  int handoff[2] = {-1, -1};  // to the download processes: their receiving end, the workers'
  pid_t keeper = 0;
  std::set<pid_t> downloads;  // the download processes
  std::map<pid_t, bool> workers;  // pid -> spare
  std::map<pid_t, long long> stopped_since;  // pid -> when it was seen stopped (NowMs)

  // False in the child, which is the new keeper and must leave the loaded process's loop.
  bool StartKeeper() {
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid != 0) {
      if (pid < 0) LogHostLine("cannot start a keeper: " + std::string(std::strerror(errno)));
      keeper = pid > 0 ? pid : 0;
      return true;
    }
    signal(SIGCHLD, SIG_DFL);
    for (int fd : {wake[0], wake[1], ask[0], ask[1], handoff[0], handoff[1]}) close(fd);
    prctl(PR_SET_NAME, "kova-keeper");  // as ps and top show it
    Keep(parent, server);
    // Its workers claim the place too, later, in case the keeper has ended as well.
    int none = 0;
    if (!board->successor.compare_exchange_strong(none, getpid())) _exit(0);
    LogHostLine("the loaded process (" + std::to_string(parent) +
                ") has ended; its keeper takes its place");
    munmap(board, sizeof *board);
    prctl(PR_SET_NAME, "kova-webapi");
    return false;
  }

  // True in a worker that takes the place of this process, once it has ended; the worker
  // must then leave the loaded process's loop, as a keeper does.
  bool StartWorker(bool spare) {
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
      // A worker hears of the end of the process that started it (blocked first: the
      // signal's default would end it) and reads it with its other signals.
      sigset_t ended;
      sigemptyset(&ended);
      sigaddset(&ended, kLoadedEndedSignal);
      sigprocmask(SIG_BLOCK, &ended, nullptr);
      prctl(PR_SET_PDEATHSIG, kLoadedEndedSignal);
      if (getppid() != parent) _exit(0);
      // A worker keeps only the end of the pipe that asks for spares, and the sending end
      // of the download processes' socket.
      signal(SIGCHLD, SIG_DFL);
      for (int fd : {wake[0], wake[1], ask[0], handoff[0]}) close(fd);
      WorkerSetup setup;
      setup.board = board;
      setup.ask_fd = ask[1];
      setup.handoff_fd = handoff[1];
      setup.spare = spare;
      setup.limits = limits;
      setup.parent = parent;
      setup.server = server;
      Work(loaded, setup);  // returns only to take the loaded process's place
      prctl(PR_SET_PDEATHSIG, 0);
      sigprocmask(SIG_UNBLOCK, &ended, nullptr);
      munmap(board, sizeof *board);
      return true;
    }
    if (pid < 0) {
      LogHostLine("cannot start a worker: " + std::string(std::strerror(errno)));
      return false;
    }
    workers[pid] = spare;
    board->live.store(static_cast<int>(workers.size()));
    return false;
  }

  // Forks a download process, which never returns to this loop.
  void StartDownloadProcess() {
    const pid_t pid = fork();
    if (pid == 0) {
      signal(SIGCHLD, SIG_DFL);
      for (int fd : {wake[0], wake[1], ask[0], ask[1], handoff[1]}) close(fd);
      // It takes no connection: the listening socket is not kept open here.
      const int nothing = open("/dev/null", O_RDONLY | O_CLOEXEC);
      if (nothing >= 0) dup2(nothing, 0);
      if (nothing > 0) close(nothing);
      munmap(board, sizeof *board);
      prctl(PR_SET_NAME, "kova-downloads");
      ServeDownloads(loaded, handoff[0], limits);
    }
    if (pid < 0)
      LogHostLine("cannot start a download process: " + std::string(std::strerror(errno)));
    else
      downloads.insert(pid);
  }

  void StartDownloadProcesses(int count) {
    while (handoff[0] >= 0 && static_cast<int>(downloads.size()) < count) {
      const size_t before = downloads.size();
      StartDownloadProcess();
      if (downloads.size() == before) break;  // tried again at the next tick
    }
  }

  void Ended(pid_t pid, int status) {
    if (pid == keeper) {
      keeper = 0;
      return;
    }
    if (downloads.erase(pid) != 0) {
      if (WIFSIGNALED(status))
        LogHostLine("a download process (" + std::to_string(pid) + ") was ended by signal " +
                    std::to_string(WTERMSIG(status)) + "; another takes its place");
      return;
    }
    if (workers.erase(pid) == 0) return;
    board->live.store(static_cast<int>(workers.size()));
    if (WIFSIGNALED(status)) {
      LogHostLine("a worker (" + std::to_string(pid) + ") was ended by signal " +
                  std::to_string(WTERMSIG(status)) + "; its request got no answer");
    } else if (WIFEXITED(status) && WEXITSTATUS(status) == kHandlerTimedOut) {
      LogHostLine("a worker (" + std::to_string(pid) + ") ran past the handler time limit (" +
                  std::to_string(limits.handler_seconds) + " s) and was replaced");
    }
  }

  // Runs the loaded process; returns only in a keeper or a worker that takes its place once
  // it has gone.
  void Run() {
    void* shared = mmap(nullptr, sizeof(WorkerBoard), PROT_READ | PROT_WRITE,
                        MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared == MAP_FAILED) {
      LogHostLine("cannot share memory with the workers: " + std::string(std::strerror(errno)));
      std::exit(2);
    }
    board = new (shared) WorkerBoard;
    if (pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0 || pipe2(ask, O_CLOEXEC | O_NONBLOCK) != 0) {
      LogHostLine("cannot make a pipe: " + std::string(std::strerror(errno)));
      std::exit(2);
    }
    // Without it, every download is forked by the worker that read it. The receiving end
    // returns from a wait when a signal's handler has run (a socket with a receive timeout
    // is not restarted after one), and once in a while without a request.
    const struct timeval idle = {kSpareIdleSeconds, 0};
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, handoff) != 0 ||
        setsockopt(handoff[0], SOL_SOCKET, SO_RCVTIMEO, &idle, sizeof idle) != 0) {
      LogHostLine("cannot make the download processes' socket: " +
                  std::string(std::strerror(errno)));
      for (int& fd : handoff) {
        if (fd >= 0) close(fd);
        fd = -1;
      }
    }
    g_wake_fd = wake[1];
    SetSignalHandler(SIGCHLD, OnChild, SA_RESTART);
    if (!StartKeeper()) return;
    const int base = WorkerCount(limits);
    // Before the workers: forked from this process as it loaded, which no request has grown.
    StartDownloadProcesses(base);

    const int most = base + (base * kSparesPerWorker > kMinSpares ? base * kSparesPerWorker
                                                                  : kMinSpares);
    int base_running = 0;
    for (;;) {
      base_running = 0;
      for (const auto& worker : workers) base_running += worker.second ? 0 : 1;
      while (base_running < base) {
        const size_t before = workers.size();
        if (StartWorker(false)) return;
        if (workers.size() == before) break;  // tried again at the next tick
        ++base_running;
      }
      if (keeper == 0 && !StartKeeper()) return;
      StartDownloadProcesses(base);

      struct pollfd wait[2] = {{wake[0], POLLIN, 0}, {ask[0], POLLIN, 0}};
      poll(wait, 2, kTickMs);
      char drain[256];
      while (read(wake[0], drain, sizeof drain) > 0) {
      }
      bool asked = false;
      while (read(ask[0], drain, sizeof drain) > 0) asked = true;
      EndWithServer(server);

      int status;
      pid_t pid;
      while ((pid = waitpid(-1, &status, WNOHANG | WUNTRACED | WCONTINUED)) > 0) {
        if (WIFSTOPPED(status)) {
          stopped_since[pid] = NowMs();
        } else if (WIFCONTINUED(status)) {
          stopped_since.erase(pid);
        } else {
          stopped_since.erase(pid);
          Ended(pid, status);
        }
      }
      // A stopped keeper, worker or download process is ended and replaced once it has stayed
      // stopped a while.
      // (By the clock: this loop also turns at every child's end or stop.)
      for (auto stopped = stopped_since.begin(); stopped != stopped_since.end();) {
        if (NowMs() - stopped->second < kStoppedTicks * kTickMs) {
          ++stopped;
          continue;
        }
        kill(stopped->first, SIGKILL);
        stopped = stopped_since.erase(stopped);
      }
      // Asked by a worker that found every other busy; still so now.
      if (asked && board->busy.load() >= board->live.load() &&
          static_cast<int>(workers.size()) < most &&
          StartWorker(true))
        return;
    }
  }
};

}  // namespace

int RunFastCgi(const std::vector<std::string>& args) {
  // First of all, so that a web server that ends while the module loads is not missed: this
  // process ends with the one that started it, and ends at once if that has gone already.
  const pid_t server_pid = getppid();
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (getppid() != server_pid || server_pid == 1) return 0;
  const ProcessMark server = MarkOf(server_pid);

  const std::string module_path = DefaultModulePath();
  // The module's syslog lines go to standard error, the web server's error log, as in the
  // other modes; the count of lines that could not be written is shared with every process
  // forked from here, so that whichever writes next says it.
  openlog("kova-webapi", LOG_PERROR, LOG_USER);
  ShareLostLineCount();
  // Inherited by every process forked from here: the workers read request bodies.
  if (!KeepOutOfCoreFiles())
    LogHostLine("cannot keep these processes out of core files: " +
                std::string(std::strerror(errno)));
  WebLimits limits;
  std::string error;
  if (!LimitsFromEnvironment(&limits, &error) || !ParseFastCgiOptions(args, &limits, &error)) {
    LogHostLine(error);
    return 2;
  }
  if (FCGX_Init() != 0 || FCGX_IsCGI()) {
    LogHostLine("--fastcgi needs the web server's FastCGI listening socket on standard input");
    return 2;
  }
  // libfcgi turns SIGTERM into a flag that only its accept loop reads: these processes end on
  // it, also while the state and the module load (the web server's end, through
  // PR_SET_PDEATHSIG, is not missed during a slow start).
  signal(SIGTERM, SIG_DFL);
  // Loaded once; a request that comes while either is not loaded is answered 500.
  Loaded loaded;
  const char* root = std::getenv("KOVA_APPLIANCE_ROOT");
  if (root != nullptr) loaded.root = root;
  loaded.LoadState();
  loaded.module_ok = LoadModule(module_path, &loaded.module, &error);
  if (!loaded.module_ok) LogHostLine(error);
  tzset();  // once here, not in every worker's first log line

  // A client that has gone makes a write fail instead of ending the worker unannounced.
  signal(SIGPIPE, SIG_IGN);
  if (!PrepareListeningSocket()) {
    LogHostLine("cannot prepare the listening socket: " + std::string(std::strerror(errno)));
    return 2;
  }
  for (;;) {
    Generation generation;
    generation.loaded = &loaded;
    generation.limits = limits;
    generation.server = server;
    generation.Run();
  }
}

}  // namespace kova::host
