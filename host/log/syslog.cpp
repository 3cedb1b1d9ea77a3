// The C library's syslog entry points, defined by kova-webapi itself: a module's syslog line
// becomes one line "IDENT: MESSAGE" on standard error (host/log/log_line.h), as syslog's copy
// to standard error (LOG_PERROR) writes it, in one write and without looking for the
// machine's /dev/log. The priority is kept as the C library keeps it: a line is written only
// when its priority is in the mask that setlogmask sets (every priority until a caller says
// otherwise), and, as on LOG_PERROR's copy, it is not part of the line. The program exports
// these names (syslog.exports), so that a module's calls, resolved in the global scope where
// the program comes first, reach them. The appliance keeps its own system log; this is the
// development host's.
#include <stdarg.h>
#include <stdio.h>
#include <syslog.h>

#include "host/log/log_line.h"

namespace {

const char* g_ident = "kova-webapi";
int g_mask = LOG_UPTO(LOG_DEBUG);

void Write(const char* format, va_list arguments) {
  char text[kova::host::kLogLineBytes];
  const int n = vsnprintf(text, sizeof text, format, arguments);
  if (n < 0) return;
  const size_t length = static_cast<size_t>(n) < sizeof text ? static_cast<size_t>(n)
                                                             : sizeof text - 1;
  kova::host::WriteLogLine(g_ident, text, length);
}

}  // namespace

extern "C" {

void openlog(const char* ident, int, int) {
  if (ident != nullptr) g_ident = ident;
}

void closelog(void) {}

// The mask so far; a mask of 0 leaves it as it is.
int setlogmask(int mask) {
  const int previous = g_mask;
  if (mask != 0) g_mask = mask;
  return previous;
}

void vsyslog(int priority, const char* format, va_list arguments) {
  // The facility bits say where a line would go, not whether.
  if ((LOG_MASK(LOG_PRI(priority)) & g_mask) == 0) return;
  Write(format, arguments);
}

void syslog(int priority, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  vsyslog(priority, format, arguments);
  va_end(arguments);
}

// What a module built with _FORTIFY_SOURCE calls.
void __vsyslog_chk(int priority, int, const char* format, va_list arguments) {
  vsyslog(priority, format, arguments);
}

void __syslog_chk(int priority, int, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  vsyslog(priority, format, arguments);
  va_end(arguments);
}

}  // extern "C"
