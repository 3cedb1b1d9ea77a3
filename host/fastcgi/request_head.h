// Waiting for a request head on a new connection of the persistent mode, checked
// (host/core/fastcgi_head_check.h) before libfcgi reads it.
#pragma once

#include "host/core/fastcgi_head_check.h"

namespace kova::host {

// Waits until the connection `fd` holds a complete request head (looked at without taking
// it, so that libfcgi reads it next) or `deadline_ms` (CLOCK_MONOTONIC, milliseconds) passes:
// kIncomplete then means the time ran out, or the peer closed its end before the head was
// whole (the reason is empty when it closed before sending anything).
HeadVerdict AwaitRequestHead(int fd, long long deadline_ms);

}  // namespace kova::host
