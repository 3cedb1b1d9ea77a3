// The time limits of a web request, and the persistent mode's socket and number of workers:
// defaults, and the settings that change them (the environment, and kova-webapi --fastcgi's
// options).
#pragma once

#include <string>
#include <vector>

namespace kova::host {

struct WebLimits {
  int read_seconds = 10;     // to receive the whole request, parameters and body
  int handler_seconds = 30;  // for the handler to answer, from the end of the reading
  // Persistent mode: the longest a download may go without a byte taken, lighttpd's own
  // limit for a client that takes nothing (server.max-write-idle, 360 s by default).
  int write_idle_seconds = 360;
  int workers = 0;           // persistent mode: 0 is the number of online processors
  std::string socket;        // persistent mode: the listening socket's path
};

// The defaults with KOVA_WEBAPI_READ_TIMEOUT, KOVA_WEBAPI_HANDLER_TIMEOUT and
// KOVA_WEBAPI_WRITE_IDLE (whole seconds, 1 to 3600) applied; an empty variable keeps the
// default. False, with a reason, for a value
// out of range or not a number.
bool LimitsFromEnvironment(WebLimits* limits, std::string* error);

// kova-webapi --fastcgi --socket PATH [--workers N] [--read-timeout S] [--handler-timeout S]
// [--write-idle S]: `args` are the words after --fastcgi, applied over what
// LimitsFromEnvironment gave. N is 1 to 256; --socket is required.
bool ParseFastCgiOptions(const std::vector<std::string>& args, WebLimits* limits,
                         std::string* error);

// The number of workers to start: `limits.workers`, or when 0 the online processors (at
// least 2, so that one slow request never holds the whole API).
int WorkerCount(const WebLimits& limits);

}  // namespace kova::host
