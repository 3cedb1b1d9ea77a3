// String lists. reserved[0] holds a magic word that tells a live list from a freed or replaced
// one; any operation on a list without it stops the process, since it would use freed memory.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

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

// reserved[1] holds how many item slots have ever been used: only those are ever read, so only
// the header is cleared when a list is made, and only they are poisoned when it goes.
KLIBCSzList* NewList(int capacity) {
  size_t bytes = sizeof(KLIBCSzList) + sizeof(char*) * static_cast<size_t>(capacity);
  auto* list = static_cast<KLIBCSzList*>(malloc(bytes));
  if (list == nullptr) return nullptr;
  memset(list, 0, sizeof(KLIBCSzList));
  list->nAlloc = capacity;
  list->nItem = 0;
  list->reserved[0] = kLiveMagic;
  ++g_live_lists;
  return list;
}

void NoteUsed(KLIBCSzList* list) {
  if (list->nItem > list->reserved[1]) list->reserved[1] = list->nItem;
}

// Frees the list's memory after overwriting it, items excluded (they may have moved on).
void DisposeList(KLIBCSzList* list) {
  size_t bytes = sizeof(KLIBCSzList) + sizeof(char*) * static_cast<size_t>(list->reserved[1]);
  memset(list, kPoison, bytes);
  list->reserved[0] = kDeadMagic;
  free(list);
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
    free(list->pszItem[i]);
    list->pszItem[i] = nullptr;
  }
  list->nItem = 0;
}

}  // namespace

int LiveLists() { return g_live_lists; }

int AppendToList(KLIBCSzList** list, const std::vector<std::string>& items) {
  if (list == nullptr || *list == nullptr) {
    SetLastError(kErrBadParameter, kSourceFile, kFillFailLine);
    return -1;
  }
  KLIBCSzList* old = *list;
  CheckLive(old, "fill");
  size_t needed = static_cast<size_t>(old->nItem) + items.size();
  if (needed > 0x3fffffff) {
    SetLastError(kErrOutOfMemory, kSourceFile, kFillFailLine);
    return -1;
  }
  std::vector<char*> copies;
  copies.reserve(items.size());
  for (const std::string& item : items) {
    char* copy = strdup(item.c_str());
    if (copy == nullptr) break;
    copies.push_back(copy);
  }
  KLIBCSzList* target = old;
  bool replace = needed > static_cast<size_t>(old->nAlloc) ||
                 appliance::Peek().faults.replace_on_fill;
  if (copies.size() == items.size() && replace) {
    size_t capacity = static_cast<size_t>(old->nAlloc) * 2;
    if (capacity < needed) capacity = needed;
    if (capacity > 0x3fffffff) capacity = needed;
    target = NewList(static_cast<int>(capacity));
  }
  if (copies.size() != items.size() || target == nullptr) {
    for (char* copy : copies) free(copy);
    SetLastError(kErrOutOfMemory, kSourceFile, kFillFailLine);
    return -1;
  }
  if (target != old) {
    memcpy(target->pszItem, old->pszItem, sizeof(char*) * static_cast<size_t>(old->nItem));
    target->nItem = old->nItem;
    DisposeList(old);
    *list = target;
  }
  for (char* copy : copies) target->pszItem[target->nItem++] = copy;
  NoteUsed(target);
  return 0;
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
  kova::klib::DisposeList(list);
}

}  // extern "C"
