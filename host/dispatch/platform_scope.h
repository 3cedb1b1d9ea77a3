// The appliance's libraries in the global scope of the process, before a module is opened.
#pragma once

#include <string>

namespace kova::host {

// Opens the stand-ins of the appliance's host framework, C utility, backup service and package
// tool libraries by soname (found as this program's own libraries are) with RTLD_GLOBAL, as
// the appliance's web server has its libraries: a module built with the platform's symbols
// left undefined resolves them there, and one that names the libraries finds them loaded.
// Does not depend on the linker having kept this program's own NEEDED entries for them.
// False, with a one-line reason, when one cannot be opened.
bool OpenPlatformLibraries(std::string* error);

}  // namespace kova::host
