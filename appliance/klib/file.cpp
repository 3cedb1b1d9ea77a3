#include <sys/stat.h>

#include "appliance/state/appliance_state.h"
#include "platform/klib.h"

extern "C" {

// Looks at the real file system: anything that stat finds exists, a folder included.
int KLIBCFileExist(const char* path) {
  using namespace kova;
  ++appliance::Calls().file_tests;
  appliance::Trace("KLIBCFileExist", path != nullptr ? path : "");
  struct stat st;
  return path != nullptr && stat(path, &st) == 0 ? 1 : 0;
}

}  // extern "C"
