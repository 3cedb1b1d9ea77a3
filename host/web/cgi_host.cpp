#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "appliance/io/write_all.h"
#include "appliance/webapi/host_output.h"
#include "host/dispatch/appliance_setup.h"
#include "host/web/cgi_input_reader.h"
#include "host/web/core_dump_guard.h"
#include "host/dispatch/dispatcher.h"
#include "host/dispatch/error_answer.h"
#include "host/hosts.h"
#include "host/log/log_line.h"
#include "host/web/request_timer.h"
#include "host/web/web_limits.h"
#include "host/web/web_request.h"

namespace kova::host {
namespace {

// A download's bytes, on standard output as the host's own; once they have begun, a handler
// is ended only when they stall for its time limit.
bool WriteDownload(const char* data, size_t size) {
  NoteAnswerBegun();
  if (!kova::appliance::WriteAll(1, std::string_view(data, size))) return false;
  NoteAnswerProgress();
  return true;
}

}  // namespace

int ServeCgiRequest(const CgiInput& input, const std::string& appliance_root,
                    const LoadedModule* loaded) {
  ParsedRequest request;
  Answer refusal;
  if (!TakeWebRequest(input, &request, &refusal)) {
    WriteAnswer(refusal, true);
    return 1;
  }

  std::string error;
  LoadedModule module;
  if ((!appliance_root.empty() && !LoadApplianceState(appliance_root, &error)) ||
      (loaded == nullptr && !LoadModule(DefaultModulePath(), &module, &error))) {
    LogHostLine(error);
    WriteAnswer(HostErrorAnswer(500), true);
    return 2;
  }

  Dispatched done =
      Dispatch(loaded != nullptr ? *loaded : module, request.key, std::move(request.params), true);
  StopTimer();  // the answer is ready: no 504 after it
  WriteAnswer(done.answer, true);
  return done.exit_status;
}

int RunCgi() {
  openlog("kova-webapi", LOG_PERROR, LOG_USER);
  if (!KeepOutOfCoreFiles())
    LogHostLine("cannot keep this process out of core files: " + std::string(std::strerror(errno)));
  // The web server runs inside the appliance root already; only its state is read here.
  const char* root = std::getenv("KOVA_APPLIANCE_ROOT");
  // The body must have arrived within the read time limit, as in the persistent mode.
  WebLimits limits;
  std::string error;
  if (!LimitsFromEnvironment(&limits, &error)) LogHostLine(error + "; the default is used");
  const long long deadline = NowMs() + limits.read_seconds * 1000LL;
  const CgiInput input = ReadCgiInput(0, deadline);
  // The loading and the handler within the handler time limit, or the host's 504.
  InstallRequestTimer();
  kova::webapi::SetDownloadWriter(WriteDownload);
  StartHandlerTimer(limits.handler_seconds, limits.handler_seconds, 1,
                    AnswerBytes(HostErrorAnswer(504), true));
  return ServeCgiRequest(input, root != nullptr ? root : "", nullptr);
}

}  // namespace kova::host
