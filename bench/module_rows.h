// The module's handlers and checks, found as the host finds them: by their rows in the two
// exported tables.
#pragma once

#include "platform/method_table.h"

namespace bench {

// The handler of (api, version 1, method); ends the program when the table has no such row.
APIHandler Handler(const char* api, const char* method);
// The check function of (api, version 1, method); ends the program likewise.
APICheckFunction Check(const char* api, const char* method);

}  // namespace bench
