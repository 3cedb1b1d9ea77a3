// Sending one image file as the whole response, which ends the process.
#pragma once

#include <stdint.h>

#include "icon/icon_file.h"

namespace appbackup {

// When `path` passes the read test (access with R_OK) and names a file that may be sent as an
// icon of its origin (IsSendableIcon): sends it with the header "Cache-Control:
// max-age=<max_age>" and the content type "image/jpeg", holding the package tool's lock on
// it, then ends the process with status 0, whatever the lock and the sending achieved.
// Returns false, having set and sent nothing, when the file is refused.
bool SendIconFile(const char* path, int32_t max_age, IconOrigin origin);

}  // namespace appbackup
