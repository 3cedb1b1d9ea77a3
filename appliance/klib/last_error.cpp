/*
 * Keeps one error record per thread: SetLastError replaces code, file and line together, and the C
 * getters read them back.
 */
#include "appliance/klib/last_error.h"

#include "platform/klib.h"

namespace kova::klib {
namespace {

struct LastError {
  int code = 0;
  // Only the pointer is stored, so the string must outlive the record.
  const char* file = "";
  int line = 0;
};

thread_local LastError g_last_error;

}  // namespace

void SetLastError(int code, const char* file, int line) { g_last_error = {code, file, line}; }

}  // namespace kova::klib

extern "C" {

int KLIBCErrGet(void) { return kova::klib::g_last_error.code; }
const char* KLIBCErrorGetFile(void) { return kova::klib::g_last_error.file; }
int KLIBCErrorGetLine(void) { return kova::klib::g_last_error.line; }

}  // extern "C"
