// The appliance's syslog for a long-lived host process: a /dev/log of its own, whose lines a
// relay process writes to the process's standard error, where syslog's copy to standard error
// (LOG_PERROR) would have put them. A process that calls syslog for every request then makes
// one send per line instead of a failed connect to the missing socket, a write and a close.
#pragma once

namespace kova::appliance {

// Enters a private mount namespace in which /dev is a copy of the machine's (every entry bound
// from it, read-only above them) with a datagram socket at /dev/log, starts the relay (a
// process that the caller does not wait for, which ends once the caller and every process it
// forked afterwards have ended) and opens syslog for `ident` without LOG_PERROR. Processes
// forked afterwards inherit the namespace and send to the relay. A relay line is what LOG_PERROR
// writes: "IDENT: MESSAGE", cut at kRelayLineBytes, at most kRelayLinesPerSecond a second (a note
// says how many more were dropped). False, with syslog opened with LOG_PERROR as before, when the
// namespace or a mount is refused.
bool OpenSyslogToStandardError(const char* ident);

constexpr int kRelayLineBytes = 2048;
constexpr int kRelayLinesPerSecond = 100;

}  // namespace kova::appliance
