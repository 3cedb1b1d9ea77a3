// Sending one image file as the whole response, which ends the process.
#pragma once

#include <stdint.h>

namespace appbackup {

// When `path` passes the read test (access with R_OK) and is an icon file that may be sent
// (IconFile): sends it with the header "Cache-Control: max-age=<max_age>" and the content type
// "image/jpeg", holding the package tool's lock on it, then ends the process with status 0.
// Returns false, having sent nothing, when it is refused, or when the path names another file
// once the lock is held (the lock is then released).
bool SendIconFile(const char* path, int32_t max_age);

}  // namespace appbackup
