// Loading a web-API module and reading its two tables.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/method_table.h"

namespace kova::host {

struct LoadedModule {
  const APIMethodEntry* methods = nullptr;
  size_t method_count = 0;
  const APICheckEntry* checks = nullptr;  // without the terminating row
  size_t check_count = 0;
};

// Where the module is looked for when none is given, in this order: the installed module,
// KOVA_INSTALLED_MODULE (an absolute path, or relative to the directory of this executable, as
// `cmake --install` lays out the programs and the module below any prefix); then
// <directory of this executable>/../module/libappbackup.so, its place in a build folder.
std::vector<std::string> DefaultModulePlaces();

// The first of DefaultModulePlaces() that exists, else the last. LoadModule names them all
// when it is given this path and the file is not there.
std::string DefaultModulePath();

// Loads the module with dlopen and reads both tables through GetAPITable and
// GetAPICheckTable. The method table has no terminating row; its length comes from the size
// that the module's dynamic symbol table records for the data object "gTable" (found with
// dladdr1 and RTLD_DL_SYMENT), divided by the size of one row, less trailing all-zero rows
// (the zeroed padding that a sanitizer may add to the object). A dropped row that is not
// padding this process can recognise (AddressSanitizer's poisoned redzone, when the host is
// built with it) may be a lost method row: standard error says so, and the module is still
// loaded with the rows before it. The module is refused, with a
// one-line reason, when it cannot be loaded, lacks an entry point or "gTable", when
// GetAPITable does not return "gTable", when that size is missing or not a whole number of
// rows, when a row has a null field, or when a method has no check row.
bool LoadModule(const std::string& path, LoadedModule* out, std::string* error);

}  // namespace kova::host
