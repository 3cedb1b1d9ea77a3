// The host's own error answers, in the envelope the stand-in response writes for a module's
// errors, so that both read alike.
#pragma once

#include "host/core/envelope.h"

namespace kova::host {

// {"success":false,"error":{"code":CODE,"detail":null}}: the HTTP status is also the code.
Answer HostErrorAnswer(int status);

}  // namespace kova::host
