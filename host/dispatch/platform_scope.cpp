#include "host/dispatch/platform_scope.h"

#include <dlfcn.h>

#include "host/platform_sonames.h"  // generated: kPlatformSonames

namespace kova::host {

bool OpenPlatformLibraries(std::string* error) {
  for (const char* soname : kPlatformSonames) {
    // Kept open for the life of the process, as the module that uses them is.
    if (dlopen(soname, RTLD_NOW | RTLD_GLOBAL) == nullptr) {
      *error = std::string("cannot load the platform library ") + soname + ": " + dlerror();
      return false;
    }
  }
  return true;
}

}  // namespace kova::host
