// Running one request through a loaded module.
#pragma once

#include <json/json.h>

#include "host/core/envelope.h"
#include "host/core/method_key.h"
#include "host/dispatch/module_loader.h"

namespace kova::host {

struct Dispatched {
  Answer answer;
  int exit_status;  // 0: the module had the request; 1: no such API, version or method
};

// Finds the row of `key`, runs its check function with the request and the response and,
// only when the check returns true, the handler. A download ends the process inside the
// handler (exit status 0), its header lines written when `download_headers`. Otherwise:
// - a module answer (SetSuccess or SetError): its envelope, status 200;
// - no row for the key: the host's 404 envelope, exit status 1;
// - the handler returned with its output turned off (so without a download), or with output
//   on and no answer set: the host's 500 envelope, with a note on standard error; the
//   module had the request, so the exit status is 0.
Dispatched Dispatch(const LoadedModule& module, const MethodKey& key, Json::Value params,
                    bool download_headers);

}  // namespace kova::host
