// Sending one image file as the whole response, which ends the process.
#pragma once

#include <stdint.h>

namespace appbackup {

// When `path` is an icon file that may be sent (OpenIconFile): sends it with the header
// "Cache-Control: max-age=<max_age>" and the content type "image/jpeg", holding the package
// tool's lock on it, then ends the process with status 0. Returns false, having set and sent
// nothing, when it is refused.
bool SendIconFile(const char* path, int32_t max_age);

}  // namespace appbackup
