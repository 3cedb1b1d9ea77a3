#include <syslog.h>

#include <cstdio>
#include <cstdlib>

#include "host/appliance_setup.h"
#include "host/cgi_input_reader.h"
#include "host/dispatcher.h"
#include "host/hosts.h"

namespace kova::host {
namespace {

// The web server keeps what a CGI program writes on standard error in its error log.
void Log(const std::string& message) {
  std::fprintf(stderr, "kova-webapi: %s\n", message.c_str());
}

}  // namespace

int RunCgi() {
  openlog("kova-webapi", LOG_PERROR, LOG_USER);
  ParsedRequest request;
  HttpError refused;
  if (!ParseCgiRequest(ReadCgiInput(0), &request, &refused)) {
    Log("request refused: " + refused.reason);
    Answer answer = HostErrorAnswer(refused.status);
    if (refused.status == 405) answer.extra_headers = "Allow: GET, POST\r\n";
    WriteAnswer(answer, true);
    return 1;
  }

  // The web server runs inside the appliance root already; only its state is read here.
  std::string error;
  const char* root = std::getenv("KOVA_APPLIANCE_ROOT");
  LoadedModule module;
  if ((root != nullptr && *root != '\0' && !LoadApplianceState(root, &error)) ||
      !LoadModule(DefaultModulePath(), &module, &error)) {
    Log(error);
    WriteAnswer(HostErrorAnswer(500), true);
    return 2;
  }

  Dispatched done = Dispatch(module, request.key, std::move(request.params), true);
  WriteAnswer(done.answer, true);
  return done.exit_status;
}

}  // namespace kova::host
