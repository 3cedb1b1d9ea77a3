/*
 * Scans an exported table for the row of an api and method at version 1. When none matches,
 * Missing exits with status 2, so a caller is never handed a null for an absent row.
 */
#include "bench/module_rows.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "module/api_tables.h"

namespace bench {
namespace {

bool Matches(const char* row_api, int row_version, const char* row_method, const char* api,
             const char* method) {
  return row_version == 1 && std::strcmp(row_api, api) == 0 && std::strcmp(row_method, method) == 0;
}

[[noreturn]] void Missing(const char* table, const char* api, const char* method) {
  std::fprintf(stderr, "bench: %s has no row for %s 1 %s\n", table, api, method);
  std::exit(2);
}

}  // namespace

APIHandler Handler(const char* api, const char* method) {
  const APIMethodEntry* rows = GetAPITable();
  for (size_t i = 0; i < appbackup::kMethodRows; ++i) {
    if (Matches(rows[i].api, rows[i].version, rows[i].method, api, method)) return rows[i].handler;
  }
  Missing("gTable", api, method);
}

APICheckFunction Check(const char* api, const char* method) {
  // This table ends at a row with a null api, whereas the method table is bounded by
  // appbackup::kMethodRows.
  for (const APICheckEntry* row = GetAPICheckTable(); row->api != nullptr; ++row) {
    if (Matches(row->api, row->version, row->method, api, method)) return row->check;
  }
  Missing("gCheckTable", api, method);
}

}  // namespace bench
