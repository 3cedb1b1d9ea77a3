// kova-webapi --fastcgi --socket PATH: the persistent mode's backend. It opens its socket,
// loads the state and the module once, forks its workers (host/fastcgi/worker.h), replaces
// one that ends and ends one that stays stopped or runs past its handler limit; its workers end
// with it. How and why: host/README.md, "The persistent mode's processes".
#include <fcgiapp.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <string>
#include <vector>

#include "host/dispatch/loaded_state.h"
#include "host/fastcgi/worker.h"
#include "host/hosts.h"
#include "host/log/log_line.h"
#include "host/web/core_dump_guard.h"
#include "host/web/request_timer.h"
#include "host/web/web_limits.h"

namespace kova::host {
namespace {

constexpr int kTickMs = 250;
// How long a worker may stay stopped before it is ended and replaced.
constexpr int kStoppedMs = 2000;
// The listening socket's queue: connections wait there for a worker.
constexpr int kBacklog = 4096;
// How often a worker waiting in accept4 comes out of it without a connection.
constexpr int kAcceptWakeSeconds = 10;

std::string Errno() { return std::strerror(errno); }

// Listens on `path`, in place of an earlier backend's socket (libfcgi's FCGX_OpenSocket ends
// the process when it cannot); accept returns after a signal's handler and kAcceptWakeSeconds.
int OpenListeningSocket(const std::string& path) {
  struct sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  const struct timeval wake = {kAcceptWakeSeconds, 0};
  struct stat st;
  if (path.size() >= sizeof address.sun_path) {
    errno = ENAMETOOLONG;
    return -1;
  }
  path.copy(address.sun_path, path.size());
  if (lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) unlink(path.c_str());
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd >= 0 && bind(fd, reinterpret_cast<struct sockaddr*>(&address), sizeof address) == 0 &&
      listen(fd, kBacklog) == 0 && setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wake, sizeof wake) == 0)
    return fd;
  const int saved = errno;
  if (fd >= 0) close(fd);
  errno = saved;
  return -1;
}

// A message to the service manager, when it gave a socket for them ($NOTIFY_SOCKET). The
// protocol is one datagram of text, which systemd documents as stable for programs that do not
// link libsystemd; the kit's host sends two kinds, so it takes no library for them.
void NotifyServiceManager(const char* message) {
  const char* path = std::getenv("NOTIFY_SOCKET");
  if (path == nullptr || (path[0] != '/' && path[0] != '@')) return;
  struct sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  const size_t length = std::strlen(path);
  if (length >= sizeof address.sun_path) return;
  std::memcpy(address.sun_path, path, length);
  if (path[0] == '@') address.sun_path[0] = '\0';  // an abstract address
  const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  sendto(fd, message, std::strlen(message), MSG_NOSIGNAL,
         reinterpret_cast<struct sockaddr*>(&address),
         static_cast<socklen_t>(offsetof(struct sockaddr_un, sun_path) + length));
  close(fd);
}

class Backend {
 public:
  Backend(Loaded* loaded, const WebLimits& limits, int listener)
      : loaded_(loaded), limits_(limits), listener_(listener), count_(WorkerCount(limits)),
        pids_(count_, 0), stopped_since_(count_, 0) {}

  [[noreturn]] void Run() {
    void* shared = mmap(nullptr, sizeof(WorkerSlot) * count_, PROT_READ | PROT_WRITE,
                        MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared == MAP_FAILED) {
      LogHostLine("cannot share memory with the workers: " + Errno());
      std::exit(2);
    }
    slots_ = new (shared) WorkerSlot[count_];
    sigemptyset(&signals_);
    for (int signal_number : {SIGCHLD, SIGTERM, SIGINT}) sigaddset(&signals_, signal_number);
    sigprocmask(SIG_BLOCK, &signals_, &unblocked_);
    const char* watchdog = std::getenv("WATCHDOG_USEC");
    const long long watchdog_ms = watchdog != nullptr ? std::atoll(watchdog) / 1000 : 0;
    long long pinged = 0;
    StartWorkers();
    NotifyServiceManager("READY=1");
    for (;;) {
      const int got = Wait();
      if (got == SIGTERM || got == SIGINT) EndAll();
      Reap();
      const long long now = NowMs();
      for (int slot = 0; slot < count_; ++slot) {
        const long long ends_at = slots_[slot].ends_at_ms;
        if (stopped_since_[slot] != 0 && now - stopped_since_[slot] >= kStoppedMs)
          End(slot, "stayed stopped for " + std::to_string(kStoppedMs / 1000) + " s");
        else if (ends_at != 0 && now >= ends_at)
          End(slot, LateNote());
      }
      StartWorkers();
      if (watchdog_ms > 0 && now - pinged >= watchdog_ms / 2) {
        NotifyServiceManager("WATCHDOG=1");
        pinged = now;
      }
    }
  }

 private:
  // A signal of `signals_`, or none after kTickMs.
  int Wait() {
    const struct timespec tick = {0, kTickMs * 1000000L};
    return sigtimedwait(&signals_, nullptr, &tick);
  }

  std::string LateNote() const {
    return "ran past the handler time limit (" + std::to_string(limits_.handler_seconds) + " s)";
  }

  void End(int slot, const std::string& why) {
    LogHostLine("a worker (" + std::to_string(pids_[slot]) + ") " + why + " and is replaced");
    kill(pids_[slot], SIGKILL);
    stopped_since_[slot] = 0;
    slots_[slot].ends_at_ms = 0;
  }

  // Forks the workers that are missing; one that cannot be forked is tried again at the next
  // tick.
  void StartWorkers() {
    for (int slot = 0; slot < count_; ++slot) {
      if (pids_[slot] != 0) continue;
      slots_[slot].ends_at_ms = 0;
      const pid_t parent = getpid();
      const pid_t pid = fork();
      if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) _exit(0);
        for (int signal_number : {SIGTERM, SIGINT}) signal(signal_number, SIG_DFL);
        sigprocmask(SIG_SETMASK, &unblocked_, nullptr);
        Work(loaded_, WorkerSetup{listener_, limits_, &slots_[slot]});
      }
      if (pid < 0) {
        LogHostLine("cannot start a worker: " + Errno());
        return;
      }
      pids_[slot] = pid;
    }
  }

  // Reads what became of the workers; the number still there.
  int Reap() {
    int status;
    pid_t pid;
    while ((pid = waitpid(-1, &status, WNOHANG | WUNTRACED | WCONTINUED)) > 0) {
      int slot = 0;
      while (slot < count_ && pids_[slot] != pid) ++slot;
      if (slot == count_) continue;
      stopped_since_[slot] = WIFSTOPPED(status) ? NowMs() : 0;
      if (WIFSTOPPED(status) || WIFCONTINUED(status)) continue;
      pids_[slot] = 0;
      if (WIFSIGNALED(status) && WTERMSIG(status) != SIGKILL && WTERMSIG(status) != SIGTERM)
        LogHostLine("a worker (" + std::to_string(pid) + ") was ended by signal " +
                    std::to_string(WTERMSIG(status)) + "; its request got no answer");
      else if (WIFEXITED(status) && WEXITSTATUS(status) == kHandlerTimedOut)
        LogHostLine("a worker (" + std::to_string(pid) + ") " + LateNote() + " and is replaced");
    }
    int left = 0;
    for (pid_t worker : pids_) left += worker != 0 ? 1 : 0;
    return left;
  }

  // Ends every worker (a stopped one too), waits for them, and ends this process.
  [[noreturn]] void EndAll() {
    for (int signal_number : {SIGTERM, SIGCONT})
      for (pid_t pid : pids_)
        if (pid != 0) kill(pid, signal_number);
    for (const long long give_up = NowMs() + 2000; Reap() > 0; Wait())
      for (pid_t pid : pids_)
        if (pid != 0 && NowMs() >= give_up) kill(pid, SIGKILL);
    _exit(0);
  }

  Loaded* loaded_;
  WebLimits limits_;
  int listener_;
  int count_;
  std::vector<pid_t> pids_;               // by slot; 0: none
  std::vector<long long> stopped_since_;  // by slot; 0: not stopped
  WorkerSlot* slots_ = nullptr;
  sigset_t signals_, unblocked_;
};

}  // namespace

int RunFastCgi(const std::vector<std::string>& args) {
  // Ends with the process that started it (scripts/serve, the service manager).
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  const std::string module_path = DefaultModulePath();
  // The module's syslog lines go to standard error, as in the other modes; the count of lines
  // that could not be written is shared with every process forked from here, so that
  // whichever writes next says it.
  openlog("kova-webapi", LOG_PERROR, LOG_USER);
  ShareLostLineCount();
  // Inherited by every process forked from here: the workers read request bodies.
  if (!KeepOutOfCoreFiles())
    LogHostLine("cannot keep these processes out of core files: " + Errno());
  WebLimits limits;
  std::string error;
  if (!LimitsFromEnvironment(&limits, &error) || !ParseFastCgiOptions(args, &limits, &error)) {
    LogHostLine(error);
    return 2;
  }
  if (FCGX_Init() != 0) {
    LogHostLine("libfcgi cannot start");
    return 2;
  }
  // libfcgi turns SIGTERM into a flag that only its accept loop reads.
  signal(SIGTERM, SIG_DFL);
  // A client that has gone makes a write fail instead of ending the worker unannounced.
  signal(SIGPIPE, SIG_IGN);
  Loaded loaded;
  const char* root = std::getenv("KOVA_APPLIANCE_ROOT");
  if (root != nullptr) loaded.root = root;
  loaded.LoadState();
  loaded.module_ok = LoadModule(module_path, &loaded.module, &error);
  if (!loaded.module_ok) LogHostLine(error);
  // What would answer every request 500 stops the start, so that it is tried again.
  if (!loaded.state_ok || !loaded.module_ok) return 2;
  tzset();  // once here, not in every worker's first log line
  const int listener = OpenListeningSocket(limits.socket);
  if (listener < 0) {
    LogHostLine("cannot listen on " + limits.socket + ": " + Errno());
    return 2;
  }
  Backend(&loaded, limits, listener).Run();
}

}  // namespace kova::host
