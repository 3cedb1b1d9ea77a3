// Installing a signal's handler, as every process of the host does it: no other signal held
// back while the handler runs.
#pragma once

namespace kova::host {

// `handler` (or SIG_DFL, SIG_IGN) for `signal_number`; `flags` as sigaction takes them
// (SA_RESTART, SA_NOCLDSTOP, or 0 so that a blocked call returns EINTR).
void SetSignalHandler(int signal_number, void (*handler)(int), int flags);

}  // namespace kova::host
