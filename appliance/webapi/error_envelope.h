// The envelope of an error answer, written in one place for the host's own errors, the
// module's errors and the stand-in download's failure.
#pragma once

#include <string>

namespace kova::webapi {

// {"success":false,"error":{"code":CODE,"detail":DETAIL}} and a newline, "success" first as
// integrators read it; `detail` is JSON text.
inline std::string ErrorEnvelope(int code, const std::string& detail = "null") {
  return "{\"success\":false,\"error\":{\"code\":" + std::to_string(code) +
         ",\"detail\":" + detail + "}}\n";
}

}  // namespace kova::webapi
