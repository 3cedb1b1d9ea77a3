#include "host/web/core_dump_guard.h"

#include <sys/prctl.h>
#include <sys/resource.h>

namespace kova::host {

bool KeepOutOfCoreFiles() {
  const struct rlimit none = {0, 0};
  // Both, so that neither a machine's suid_dumpable nor a raised limit brings a core back;
  // the limit's hard value too, so that the process cannot raise it again.
  const bool not_dumpable = prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0;
  return setrlimit(RLIMIT_CORE, &none) == 0 && not_dumpable;
}

}  // namespace kova::host
