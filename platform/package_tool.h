// The appliance's package tool library: file locks shared with the package manager.
#pragma once

#include <string>

namespace KOVAPackageTool {

// Locks `path`; the flag is always false here. Returns a handle for PMSUnlockFile.
int PMSLockFile(const std::string& path, bool flag);
void PMSUnlockFile(int handle);

}  // namespace KOVAPackageTool
