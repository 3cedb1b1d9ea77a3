// The appliance's package tool library: file locks shared with the package manager.
#pragma once

namespace KOVAPackageTool {

// Locks the file at `path`; the flag is always false here. Returns a handle for PMSUnlockFile.
int PMSLockFile(const char* path, bool flag);
void PMSUnlockFile(int handle);

}  // namespace KOVAPackageTool
