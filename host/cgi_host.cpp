/*
 * Answers one CGI request: it is parsed, then the appliance state and, unless the caller passes
 * one, the module are loaded, then Dispatch runs and its answer is written with header lines. A
 * refused request is answered before either load. The exit status is 1 for a refusal, 2 for a
 * failed load, else Dispatch's own.
 */
#include <syslog.h>

#include <cstdlib>

#include "host/appliance_setup.h"
#include "host/cgi_input_reader.h"
#include "host/dispatcher.h"
#include "host/hosts.h"
#include "host/web_request.h"

namespace kova::host {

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
    // HostErrorAnswer gets just the status, so the reason in `error` does not reach the client.
    LogWebError(error);
    WriteAnswer(HostErrorAnswer(500), true);
    return 2;
  }

  Dispatched done =
      Dispatch(loaded != nullptr ? *loaded : module, request.key, std::move(request.params), true);
  WriteAnswer(done.answer, true);
  return done.exit_status;
}

int RunCgi() {
  openlog("kova-webapi", LOG_PERROR, LOG_USER);
  // The web server runs inside the appliance root already; only its state is read here.
  const char* root = std::getenv("KOVA_APPLIANCE_ROOT");
  return ServeCgiRequest(ReadCgiInput(0), root != nullptr ? root : "", nullptr);
}

}  // namespace kova::host
