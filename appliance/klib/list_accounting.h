// Test hooks of the stand-in string lists.
#pragma once

namespace kova::klib {

// How many lists KLIBCSzListAlloc has handed out (or a fill has put in place) that are not yet
// freed. A handler that frees every list leaves it where it found it.
int LiveLists();

}  // namespace kova::klib
