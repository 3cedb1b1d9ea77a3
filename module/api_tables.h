// The module's two exported tables and the functions through which the host reads them.
#pragma once

#include <stddef.h>

#include "module/export.h"
#include "platform/method_table.h"

namespace appbackup {
// gTable has no terminating row; gCheckTable ends with an all-zero row. The definitions take
// their lengths from their rows, and api_tables.cpp asserts them, so a row deleted by mistake
// fails the build instead of leaving a zero-filled row at the end.
constexpr size_t kMethodRows = 7;
constexpr size_t kCheckRows = 7 + 1;
}  // namespace appbackup

extern "C" {
APPBACKUP_EXPORT extern const APIMethodEntry gTable[];
APPBACKUP_EXPORT extern const APICheckEntry gCheckTable[];

APPBACKUP_EXPORT const APIMethodEntry* GetAPITable(void);
APPBACKUP_EXPORT const APICheckEntry* GetAPICheckTable(void);
}
