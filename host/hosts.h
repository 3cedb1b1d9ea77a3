// The ways kova-webapi runs: from a command line, as a CGI program, and as a FastCGI
// responder.
#pragma once

#include <string>
#include <vector>

#include "host/dispatch/module_loader.h"
#include "host/core/request_parsing.h"

namespace kova::host {

// Returns the exit status (0, 1 or 2; see the usage text).
int RunCommandLine(int argc, char** argv);
int RunCgi();
// The persistent web mode (kova-webapi --fastcgi OPTIONS...; `args` are the words after
// --fastcgi, see host/web/web_limits.h): returns only when it cannot start.
int RunFastCgi(const std::vector<std::string>& args);

// One CGI request, read already, answered on standard output: refuses a malformed one, loads
// the appliance state from `appliance_root`/appliance.json (unless it is empty) and the module
// (unless `loaded` is given), and dispatches. RunCgi is this on the web server's request; a
// fuzzer calls it in its own process.
int ServeCgiRequest(const CgiInput& input, const std::string& appliance_root,
                    const LoadedModule* loaded);

}  // namespace kova::host
