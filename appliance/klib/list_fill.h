// How the stand-in services fill a caller's string list.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "platform/klib.h"

namespace kova::klib {

// Appends copies of `items` to the list that `*list` designates. When they would pass its
// capacity (or when the state's faults.replace_on_fill is set) the items go into a new, larger
// list, the old one is poisoned and freed, and `*list` is set to the new one: a caller that
// kept the old pointer uses freed memory. -1, with the last error set, for a null `list` or
// `*list`, or when memory runs out (the list is then left as it was).
int AppendToList(KLIBCSzList** list, const std::vector<std::string>& items);
// The same for `count` items, each given by the next call of `next`, without a vector of them.
int AppendToList(KLIBCSzList** list, size_t count,
                 const std::function<const std::string&()>& next);

// A fill that answers success but leaves no list: frees the list that `*list` designates
// (poisoned, as a replaced one) and sets `*list` to null. 0; -1, with the last error set, for a
// null `list` or `*list`.
int LeaveListNull(KLIBCSzList** list);

}  // namespace kova::klib
