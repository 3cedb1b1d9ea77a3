// String lists. reserved[0] holds a magic word that tells a live list from a freed or replaced
// one; any operation on a list without it stops the process, since it would use freed memory.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "appliance/klib/last_error.h"
#include "appliance/klib/list_accounting.h"
#include "appliance/klib/list_fill.h"
#include "appliance/state/appliance_state.h"
#include "platform/klib.h"

namespace kova::klib {
namespace {

constexpr int32_t kLiveMagic = 0x4C535A43;   // a live list
constexpr int32_t kDeadMagic = 0x44454144;   // a freed or replaced one
constexpr unsigned char kPoison = 0xA5;

// Where the stand-in reports its failures, as the library's own source would.
constexpr char kSourceFile[] = "cszlist.c";
constexpr int kAllocFailLine = 88;
constexpr int kFillFailLine = 214;

int g_live_lists = 0;

// Lists that are freed or replaced are kept, dead and poisoned, for the next lists that fit in
// them: a list of 1024 is 8 KiB, and an allocation that large makes malloc gather up all the
// small blocks that a request's JSON values just left, each time, which cost the backup list a
// tenth of its instructions. A list that a fill replaced is kept as well, and a kept block
// serves any later list of its capacity or less, so that a list grown past 1024 items costs
// its allocations once per process, not once per request (the backup list holds at most
// three lists at a time: the applications, the shares and the applications' larger
// replacement). A kept list stays dead: any use of it through the library stops the process,
// and under valgrind its memory is marked unreadable until it is handed out again. Under
// AddressSanitizer every list is freed, so that a use after free is reported even once the
// memory has gone to another list.
#if defined(__SANITIZE_ADDRESS__)
#define KOVA_KEEP_FREED_LISTS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KOVA_KEEP_FREED_LISTS 0
#endif
#endif
#ifndef KOVA_KEEP_FREED_LISTS
#define KOVA_KEEP_FREED_LISTS 1
#endif

#ifdef KOVA_HAVE_MEMCHECK
#include <valgrind/memcheck.h>
#else
#define VALGRIND_MAKE_MEM_NOACCESS(address, size) ((void)(address), (void)(size))
#define VALGRIND_MAKE_MEM_UNDEFINED(address, size) ((void)(address), (void)(size))
#endif

// reserved[2] holds how many item slots the list's block has room for, which may be more than
// the capacity it was asked for when the block was kept from a larger list.
constexpr int kBlockSlots = 2;

size_t BlockBytes(int slots) {
  return sizeof(KLIBCSzList) + sizeof(char*) * static_cast<size_t>(slots);
}

constexpr int kKeptLists = 4;
struct KeptList {
  KLIBCSzList* list = nullptr;
  int slots = 0;  // the block's room; its own words are poisoned and marked unreadable
};
KeptList g_kept[kKeptLists];

// The smallest kept block with room for `capacity` items, taken out of the keep.
KLIBCSzList* TakeKept(int capacity, int* slots) {
  KeptList* best = nullptr;
  for (KeptList& kept : g_kept) {
    if (kept.list != nullptr && kept.slots >= capacity &&
        (best == nullptr || kept.slots < best->slots))
      best = &kept;
  }
  if (best == nullptr) return nullptr;
  KLIBCSzList* list = best->list;
  *slots = best->slots;
  VALGRIND_MAKE_MEM_UNDEFINED(list, BlockBytes(*slots));
  *best = KeptList();
  return list;
}

bool Keep(KLIBCSzList* list, int slots) {
  if (!KOVA_KEEP_FREED_LISTS) return false;
  for (KeptList& kept : g_kept) {
    if (kept.list == nullptr) {
      kept = {list, slots};
      VALGRIND_MAKE_MEM_NOACCESS(list, BlockBytes(slots));
      return true;
    }
  }
  return false;
}

// Items are kept the same way. Every item of up to kItemBytes, its NUL included, is a block of
// that size, and when its list lets it go it is poisoned and kept for a later item, up to
// kKeptItems of them: the backup list copies every application's name and shares into lists
// and frees them again, and malloc and free for each were a fifth of the handler's excess over
// the bare answer. A kept item is unreadable under valgrind until it is handed out again; under
// AddressSanitizer every item is freed. Longer items are allocated to their size and freed.
constexpr size_t kItemBytes = 32;
constexpr size_t kKeptItems = 8192;
char* g_kept_items[kKeptItems];
size_t g_kept_item_count = 0;

// A copy of `text` as an item; null when memory runs out.
char* NewItem(const std::string& text) {
  const size_t bytes = text.size() + 1;
  char* item = nullptr;
  if (bytes > kItemBytes) {
    item = static_cast<char*>(malloc(bytes));
  } else if (g_kept_item_count > 0) {
    item = g_kept_items[--g_kept_item_count];
    VALGRIND_MAKE_MEM_UNDEFINED(item, kItemBytes);
  } else {
    item = static_cast<char*>(malloc(kItemBytes));
  }
  if (item != nullptr) memcpy(item, text.c_str(), bytes);
  return item;
}

// Frees an item made by NewItem, or keeps it when its block has room for kItemBytes: a text
// shorter than that lies in such a block (or in a longer one, had it been shortened in place).
void DisposeItem(char* item) {
  if (!KOVA_KEEP_FREED_LISTS || g_kept_item_count == kKeptItems ||
      strnlen(item, kItemBytes) == kItemBytes) {
    free(item);
    return;
  }
  memset(item, kPoison, kItemBytes);
  VALGRIND_MAKE_MEM_NOACCESS(item, kItemBytes);
  g_kept_items[g_kept_item_count++] = item;
}

// reserved[1] holds how many item slots have ever been used: only those are ever read, so only
// the header is cleared when a list is made, and only they are poisoned when it goes.
KLIBCSzList* NewList(int capacity) {
  int slots = capacity;
  auto* list = TakeKept(capacity, &slots);
  if (list == nullptr) list = static_cast<KLIBCSzList*>(malloc(BlockBytes(capacity)));
  if (list == nullptr) return nullptr;
  memset(list, 0, sizeof(KLIBCSzList));
  list->nAlloc = capacity;
  list->nItem = 0;
  list->reserved[0] = kLiveMagic;
  list->reserved[kBlockSlots] = slots;
  ++g_live_lists;
  return list;
}

void NoteUsed(KLIBCSzList* list) {
  if (list->nItem > list->reserved[1]) list->reserved[1] = list->nItem;
}

// Overwrites the list's memory, items excluded (they may have moved on), and frees it or, when
// `may_keep`, keeps it for a later list.
void DisposeList(KLIBCSzList* list, bool may_keep = false) {
  const int slots = list->reserved[kBlockSlots];
  size_t bytes = BlockBytes(list->reserved[1]);
  memset(list, kPoison, bytes);
  list->reserved[0] = kDeadMagic;
  if (!may_keep || !Keep(list, slots)) free(list);
  --g_live_lists;
}

void CheckLive(const KLIBCSzList* list, const char* call) {
  if (list->reserved[0] == kLiveMagic) return;
  fprintf(stderr, "%s: the list at %p was freed or replaced\n", call,
          static_cast<const void*>(list));
  abort();
}

void FreeItems(KLIBCSzList* list) {
  for (int32_t i = 0; i < list->nItem; ++i) {
    DisposeItem(list->pszItem[i]);
    list->pszItem[i] = nullptr;
  }
  list->nItem = 0;
}

}  // namespace

int LiveLists() { return g_live_lists; }

int AppendToList(KLIBCSzList** list, size_t count,
                 const std::function<const std::string&()>& next) {
  if (list == nullptr || *list == nullptr) {
    SetLastError(kErrBadParameter, kSourceFile, kFillFailLine);
    return -1;
  }
  KLIBCSzList* old = *list;
  CheckLive(old, "fill");
  const size_t first = static_cast<size_t>(old->nItem);
  const size_t needed = first + count;
  if (needed > 0x3fffffff) {
    SetLastError(kErrOutOfMemory, kSourceFile, kFillFailLine);
    return -1;
  }
  // The copies go straight into their slots (of a new list when they pass the capacity), so
  // that no temporary array is allocated; the list is left as it was when memory runs out.
  KLIBCSzList* target = old;
  if (needed > static_cast<size_t>(old->nAlloc) || appliance::Peek().faults.replace_on_fill) {
    size_t capacity = static_cast<size_t>(old->nAlloc) * 2;
    if (capacity < needed) capacity = needed;
    if (capacity > 0x3fffffff) capacity = needed;
    target = NewList(static_cast<int>(capacity));
    if (target == nullptr) {
      SetLastError(kErrOutOfMemory, kSourceFile, kFillFailLine);
      return -1;
    }
  }
  size_t copied = 0;
  for (; copied < count; ++copied) {
    char* copy = NewItem(next());
    if (copy == nullptr) break;
    target->pszItem[first + copied] = copy;
  }
  if (copied != count) {
    for (size_t i = 0; i < copied; ++i) DisposeItem(target->pszItem[first + i]);
    if (target != old) DisposeList(target);
    SetLastError(kErrOutOfMemory, kSourceFile, kFillFailLine);
    return -1;
  }
  if (target != old) {
    memcpy(target->pszItem, old->pszItem, sizeof(char*) * first);
    DisposeList(old, /*may_keep=*/true);
    *list = target;
  }
  target->nItem = static_cast<int32_t>(needed);
  NoteUsed(target);
  return 0;
}

int AppendToList(KLIBCSzList** list, const std::vector<std::string>& items) {
  auto it = items.begin();
  return AppendToList(list, items.size(), [&]() -> const std::string& { return *it++; });
}

int LeaveListNull(KLIBCSzList** list) {
  if (list == nullptr || *list == nullptr) {
    SetLastError(kErrBadParameter, kSourceFile, kFillFailLine);
    return -1;
  }
  CheckLive(*list, "fill");
  FreeItems(*list);
  DisposeList(*list);
  *list = nullptr;
  return 0;
}

}  // namespace kova::klib

extern "C" {

KLIBCSzList* KLIBCSzListAlloc(int capacity) {
  using namespace kova;
  if (appliance::Tracing()) appliance::Trace("KLIBCSzListAlloc", std::to_string(capacity));
  int call = ++appliance::Calls().list_allocs;
  int fail_at = appliance::Peek().faults.alloc_fail_at;
  if (fail_at > 0 && call == fail_at) {
    klib::SetLastError(klib::kErrOutOfMemory, klib::kSourceFile, klib::kAllocFailLine);
    return nullptr;
  }
  if (capacity < 0) {
    klib::SetLastError(klib::kErrBadParameter, klib::kSourceFile, klib::kAllocFailLine);
    return nullptr;
  }
  KLIBCSzList* list = klib::NewList(capacity);
  if (list == nullptr)
    klib::SetLastError(klib::kErrOutOfMemory, klib::kSourceFile, klib::kAllocFailLine);
  return list;
}

const char* KLIBCSzListGet(const KLIBCSzList* list, int index) {
  if (list == nullptr) return nullptr;
  kova::klib::CheckLive(list, "KLIBCSzListGet");
  if (index < 0 || index >= list->nItem) return nullptr;
  return list->pszItem[index];
}

void KLIBCSzListRemoveAll(KLIBCSzList* list) {
  if (list == nullptr) return;
  kova::klib::CheckLive(list, "KLIBCSzListRemoveAll");
  kova::klib::FreeItems(list);
}

void KLIBCSzListFree(KLIBCSzList* list) {
  kova::appliance::Trace("KLIBCSzListFree");
  if (list == nullptr) return;
  kova::klib::CheckLive(list, "KLIBCSzListFree");
  kova::klib::FreeItems(list);
  kova::klib::DisposeList(list, /*may_keep=*/true);
}

}  // extern "C"
