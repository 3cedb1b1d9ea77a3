// Owner of one string list of the C utility library: frees the list whenever it goes out of
// scope, on every path.
#pragma once

#include "platform/klib.h"

namespace appbackup {

class StringList {
 public:
  StringList() = default;
  ~StringList() { Reset(); }
  StringList(const StringList&) = delete;
  StringList& operator=(const StringList&) = delete;

  // Replaces whatever is held by a new empty list; false when the library has none to give.
  bool Allocate(int capacity) {
    Reset();
    list_ = KLIBCSzListAlloc(capacity);
    return list_ != nullptr;
  }

  void Reset() {
    if (list_ != nullptr) KLIBCSzListFree(list_);
    list_ = nullptr;
  }

  KLIBCSzList* get() const { return list_; }

  // For a fill function: it receives the address of the held pointer and may put a larger
  // list there, which this owner then holds and frees.
  KLIBCSzList** OutPtr() { return &list_; }

  int Count() const { return list_ != nullptr ? list_->nItem : 0; }
  // Item `index`, 0 <= index < Count().
  const char* Item(int index) const { return list_->pszItem[index]; }

 private:
  KLIBCSzList* list_ = nullptr;
};

}  // namespace appbackup
