// The appliance's C utility library: string lists, shared folders, files and the last error.
#pragma once

#include <stddef.h>
#include <stdint.h>

extern "C" {

// A list of strings. Callers read the item count (word 2) and the item pointers (from word 7)
// directly; the other words belong to the library.
typedef struct KLIBCSzList {
  int32_t nAlloc;        // word 1: capacity, in items
  int32_t nItem;         // word 2: item count
  int32_t reserved[4];   // words 3-6: the library's own bookkeeping
  char* pszItem[];       // from word 7: nAlloc item pointers
} KLIBCSzList;

// A list for up to `capacity` items; null on failure (see KLIBCErrGet).
KLIBCSzList* KLIBCSzListAlloc(int capacity);
// Item `index`, or null when out of range.
const char* KLIBCSzListGet(const KLIBCSzList* list, int index);
// Empties the list.
void KLIBCSzListRemoveAll(KLIBCSzList* list);
void KLIBCSzListFree(KLIBCSzList* list);

// Tests whether shared folder `share` exists: negative when the test fails, else `*exists`
// (preset to 1 by the caller) is left zero when it does not exist.
int KLIBShareIsExist(const char* share, int* exists);

// Non-zero when the file exists.
int KLIBCFileExist(const char* path);

// The library's last error: code, source file and line.
int KLIBCErrGet(void);
const char* KLIBCErrorGetFile(void);
int KLIBCErrorGetLine(void);

}  // extern "C"

// Callers rely on this layout.
static_assert(offsetof(KLIBCSzList, nItem) == 4, "item count is the second 32-bit word");
static_assert(offsetof(KLIBCSzList, pszItem) == 24, "item pointers start at the seventh word");
