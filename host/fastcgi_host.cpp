// kova-webapi --fastcgi: a FastCGI responder that the web server starts with its listening
// socket on descriptor 0 (libfcgi speaks the protocol).
//
// This process loads the appliance state ($KOVA_APPLIANCE_ROOT/appliance.json) and the module
// once and never runs a handler. It forks a few workers, which inherit both and answer
// requests one after another, and forks a fresh worker from the loaded state whenever one
// ends: a handler that ends its process (the icon delivery calls exit) or crashes takes only
// its worker, and with it only the request it was answering. Nothing a request does is left
// for the next: the stand-ins never write the appliance state (they read it through Peek),
// and a worker clears what they count (the fault counter of the string lists among it) and
// their last error before every request. A worker also ends after kRequestsPerWorker
// requests, which bounds what a module that leaks can pile up.
//
// A child forked for every request would keep even a module's own static data apart, but the
// fork costs far more than a request (docs/benchmarks.md has the figures).
#include <fcgiapp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "appliance/rootfs/syslog_relay.h"
#include "appliance/webapi/host_output.h"
#include "host/appliance_setup.h"
#include "host/cgi_input_reader.h"
#include "host/dispatcher.h"
#include "host/hosts.h"
#include "host/web_request.h"

namespace kova::host {
namespace {

constexpr int kWorkers = 4;                 // answering at the same time
constexpr int kRequestsPerWorker = 10000;

// What the appliance state was loaded from, so that a change to the file is seen at the next
// request, as the CGI mode sees it: the file's identity, size and time of change.
struct StateStamp {
  bool present = false;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  struct timespec changed = {0, 0};

  bool operator==(const StateStamp& other) const {
    return present == other.present && device == other.device && inode == other.inode &&
           size == other.size && changed.tv_sec == other.changed.tv_sec &&
           changed.tv_nsec == other.changed.tv_nsec;
  }
};

StateStamp StampOf(const std::string& path) {
  StateStamp stamp;
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return stamp;
  stamp.present = true;
  stamp.device = st.st_dev;
  stamp.inode = st.st_ino;
  stamp.size = st.st_size;
  stamp.changed = st.st_ctim;
  return stamp;
}

// A file rewritten within the clock's granularity of its last load keeps its time of change,
// and perhaps its size: one changed in the last two seconds is read again each time.
bool RecentlyChanged(const StateStamp& stamp) {
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  return stamp.present && now.tv_sec - stamp.changed.tv_sec < 2;
}

// The module and the appliance state, loaded once and again when the state file changes.
struct Loaded {
  std::string root;  // $KOVA_APPLIANCE_ROOT; empty: an appliance with no applications
  StateStamp stamp;
  bool state_ok = true;
  bool module_ok = false;
  LoadedModule module;

  // Loads the state when its file differs from the one loaded last (or never was).
  void RefreshState(bool first) {
    if (root.empty()) return;
    const StateStamp now = StampOf(root + "/appliance.json");
    if (!first && now == stamp && !RecentlyChanged(now)) return;
    stamp = now;
    std::string error;
    state_ok = LoadApplianceState(root, &error);
    if (!state_ok) LogWebError(error);
  }
};

// A worker's current request.
FCGX_Request g_request;
bool g_request_open = false;

bool SendToClient(const char* data, size_t size) {
  while (size > 0) {
    const int chunk = size > INT_MAX ? INT_MAX : static_cast<int>(size);
    if (FCGX_PutStr(data, chunk, g_request.out) != chunk) return false;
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
  FCGX_Finish_r(&g_request);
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

void AnswerRequest(Loaded* loaded) {
  ParsedRequest request;
  Answer answer;
  if (TakeWebRequest(ReadRequestInput(), &request, &answer)) {
    loaded->RefreshState(false);
    if (!loaded->state_ok || !loaded->module_ok) {
      answer = HostErrorAnswer(500);
    } else {
      StartAnotherRequest();
      answer = Dispatch(loaded->module, request.key, std::move(request.params), true).answer;
    }
  }
  const std::string bytes = AnswerBytes(answer, true);
  SendToClient(bytes.data(), bytes.size());
}

// A worker: answers requests from the listening socket until kRequestsPerWorker are done or
// a handler ends the process.
[[noreturn]] void Work(Loaded* loaded) {
  kova::webapi::SetDownloadWriter(SendToClient);
  std::atexit(FinishRequest);
  FCGX_InitRequest(&g_request, 0, 0);
  for (int done = 0; done < kRequestsPerWorker; ++done) {
    if (FCGX_Accept_r(&g_request) != 0) break;
    g_request_open = true;
    AnswerRequest(loaded);
    FinishRequest();
  }
  std::exit(0);
}

pid_t StartWorker(Loaded* loaded, pid_t parent) {
  const pid_t pid = fork();
  if (pid == 0) {
    // A worker goes with the process that started it.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(0);
    Work(loaded);
  }
  if (pid < 0) LogWebError("cannot start a worker: " + std::string(std::strerror(errno)));
  return pid;
}

}  // namespace

int RunFastCgi() {
  // The module's syslog lines reach a /dev/log of this process's own and go on to standard
  // error, as LOG_PERROR would send them, without a failed connect on every line.
  kova::appliance::OpenSyslogToStandardError("kova-webapi");
  if (FCGX_Init() != 0 || FCGX_IsCGI()) {
    LogWebError("--fastcgi needs the web server's FastCGI listening socket on standard input");
    return 2;
  }
  // Loaded once; a request that comes while either is not loaded is answered 500.
  Loaded loaded;
  const char* root = std::getenv("KOVA_APPLIANCE_ROOT");
  if (root != nullptr) loaded.root = root;
  loaded.RefreshState(true);
  std::string error;
  loaded.module_ok = LoadModule(DefaultModulePath(), &loaded.module, &error);
  if (!loaded.module_ok) LogWebError(error);
  tzset();  // once here, not in every worker's first log line

  // A client that has gone makes a write fail instead of ending the worker unannounced.
  // libfcgi turns SIGTERM into a flag that only its accept loop reads: this process and its
  // workers end on it, and with the web server that started them.
  signal(SIGPIPE, SIG_IGN);
  signal(SIGTERM, SIG_DFL);
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  const pid_t self = getpid();
  int running = 0;
  for (;;) {
    while (running < kWorkers && StartWorker(&loaded, self) > 0) ++running;
    int status;
    const pid_t ended = waitpid(-1, &status, 0);
    if (ended < 0) {
      if (errno == EINTR) continue;
      if (running == 0) sleep(1);  // no worker could be started; try again
      continue;
    }
    --running;
    if (WIFSIGNALED(status)) {
      LogWebError("a worker (" + std::to_string(ended) + ") was ended by signal " +
                  std::to_string(WTERMSIG(status)) + "; its request got no answer");
    }
    // The next worker starts from the state as the file now holds it.
    loaded.RefreshState(false);
  }
}

}  // namespace kova::host
