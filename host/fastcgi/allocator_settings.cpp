#include "host/fastcgi/allocator_settings.h"

#include <malloc.h>

namespace kova::host {

// A list's answer is a tree of many small blocks, all freed when the handler returns. Kept in
// the allocator's fast bins, they wait unmerged until the next allocation of 1 KiB or more,
// which then merges every one of them in one pass (malloc_consolidate) over memory that has
// left the caches by then: a pass whose share of a list's time grows with the applications.
// Without fast bins a block merges with its free neighbours when it is freed, while it is
// still in the cache, and the next request's tree is laid out again in the merged room.
void SetAllocatorForRequests() { mallopt(M_MXFAST, 0); }

}  // namespace kova::host
