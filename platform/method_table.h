// Rows of the method and check tables that the host reads from a module.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace KOVA {
class APIRequest;
class APIResponse;
}  // namespace KOVA

typedef void (*APIHandler)(KOVA::APIRequest*, KOVA::APIResponse*);
typedef bool (*APICheckFunction)(KOVA::APIRequest*, KOVA::APIResponse*);

// Each field is one machine word.
struct APIMethodEntry {
  const char* api;
  int32_t version;      // padded to a word
  const char* method;
  APIHandler handler;
};

struct APICheckEntry {
  const char* api;
  int32_t version;      // padded to a word
  const char* method;
  APICheckFunction check;
  intptr_t reserved1;   // the host's; 0
  intptr_t reserved2;   // the host's; 0
};

static_assert(sizeof(APIMethodEntry) == 4 * sizeof(void*), "a method row is four words");
static_assert(offsetof(APIMethodEntry, version) == sizeof(void*), "version is word 2");
static_assert(offsetof(APIMethodEntry, method) == 2 * sizeof(void*), "method is word 3");
static_assert(offsetof(APIMethodEntry, handler) == 3 * sizeof(void*), "handler is word 4");
static_assert(sizeof(APICheckEntry) == 6 * sizeof(void*), "a check row is six words");
static_assert(offsetof(APICheckEntry, version) == sizeof(void*), "version is word 2");
static_assert(offsetof(APICheckEntry, method) == 2 * sizeof(void*), "method is word 3");
static_assert(offsetof(APICheckEntry, check) == 3 * sizeof(void*), "check is word 4");
static_assert(offsetof(APICheckEntry, reserved1) == 4 * sizeof(void*), "reserved is word 5");
static_assert(offsetof(APICheckEntry, reserved2) == 5 * sizeof(void*), "reserved is word 6");

// The two entry points a module exports, without name decoration.
extern "C" {
typedef const APIMethodEntry* (*GetAPITableFunction)(void);
typedef const APICheckEntry* (*GetAPICheckTableFunction)(void);
}
