// How the persistent mode's processes use the C library's allocator.
#pragma once

namespace kova::host {

// Once, at the start of the persistent mode and before the module loads, so that the loaded
// process and every worker forked from it share the settings.
void SetAllocatorForRequests();

}  // namespace kova::host
