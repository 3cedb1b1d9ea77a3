#include "host/dispatch/module_loader.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <vector>

#include "host/dispatch/platform_scope.h"
#include "host/log/log_line.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KOVA_HOST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define KOVA_HOST_ASAN 1
#endif
#if defined(KOVA_HOST_ASAN)
#include <sanitizer/asan_interface.h>
#endif

namespace kova::host {
namespace {

// A check table is walked to its all-zero row; a module without one is refused here rather
// than read past its end.
constexpr size_t kMaxCheckRows = 4096;

bool Refuse(const std::string& path, const std::string& why, std::string* error) {
  *error = "module " + path + ": " + why;
  return false;
}

bool SameKey(const APIMethodEntry& m, const APICheckEntry& c) {
  return m.version == c.version && std::strcmp(m.api, c.api) == 0 &&
         std::strcmp(m.method, c.method) == 0;
}

std::string Describe(const APIMethodEntry& m) {
  return std::string(m.api) + " " + std::to_string(m.version) + " " + m.method;
}

// The size, in bytes, that the dynamic symbol table gives the object at `address`, which
// must be the start of the exported data object `name`; 0 when unknown.
size_t SymbolSize(const void* address, const char* name) {
  Dl_info info;
  void* entry = nullptr;
  if (dladdr1(address, &info, &entry, RTLD_DL_SYMENT) == 0) return 0;
  const auto* symbol = static_cast<const ElfW(Sym)*>(entry);
  if (symbol == nullptr || info.dli_sname == nullptr || std::strcmp(info.dli_sname, name) != 0 ||
      info.dli_saddr != address || ELF64_ST_TYPE(symbol->st_info) != STT_OBJECT)
    return 0;
  return symbol->st_size;
}

// True when every byte of the row is zero. Clang's AddressSanitizer lays a zeroed, poisoned
// redzone after an exported object and counts it in the symbol size, so the rows past the
// table are read here without the sanitizer's check.
#if defined(__clang__) || defined(__GNUC__)
__attribute__((no_sanitize_address))
#endif
bool IsZeroRow(const APIMethodEntry* row) {
  const volatile unsigned char* byte = reinterpret_cast<const volatile unsigned char*>(row);
  for (size_t i = 0; i < sizeof(APIMethodEntry); ++i)
    if (byte[i] != 0) return false;
  return true;
}

// True when the row is padding that a sanitizer laid after the object: AddressSanitizer's
// redzone, every byte of it poisoned. Without the sanitizer in this process there is no
// padding to tell apart from a zero-filled row of the table itself.
bool IsSanitizerPadding(const APIMethodEntry* row) {
#if defined(KOVA_HOST_ASAN)
  const auto* byte = reinterpret_cast<const char*>(row);
  for (size_t i = 0; i < sizeof(APIMethodEntry); ++i)
    if (__asan_address_is_poisoned(byte + i) == 0) return false;
  return true;
#else
  (void)row;
  return false;
#endif
}

}  // namespace

std::vector<std::string> DefaultModulePlaces() {
  char self[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  std::string folder = n > 0 ? std::string(self, static_cast<size_t>(n)) : std::string();
  folder.erase(folder.rfind('/') + 1);  // "" when unknown: then relative to the current folder
  const std::string installed = KOVA_INSTALLED_MODULE;
  return {installed.front() == '/' ? installed : folder + installed,
          folder + "../module/libappbackup.so"};
}

std::string DefaultModulePath() {
  const std::vector<std::string> places = DefaultModulePlaces();
  for (const std::string& place : places)
    if (access(place.c_str(), F_OK) == 0) return place;
  return places.back();
}

namespace {

// The rows of gTable: as many as its symbol size holds, less the trailing all-zero rows.
bool CountMethodRows(const void* g_table, const std::string& path, LoadedModule* module,
                     std::string* why) {
  const size_t bytes = SymbolSize(g_table, "gTable");
  if (bytes == 0 || bytes % sizeof(APIMethodEntry) != 0) {
    *why = "the symbol size of gTable (" + std::to_string(bytes) +
           " bytes) is missing or not a multiple of a method row (" +
           std::to_string(sizeof(APIMethodEntry)) + " bytes)";
    return false;
  }
  module->method_count = bytes / sizeof(APIMethodEntry);
  size_t unexplained = 0;  // dropped rows that are no padding this process recognises
  while (module->method_count > 0 && IsZeroRow(&module->methods[module->method_count - 1])) {
    --module->method_count;
    if (!IsSanitizerPadding(&module->methods[module->method_count])) ++unexplained;
  }
  if (module->method_count == 0) {
    *why = "gTable holds no method row";
    return false;
  }
  // A zero-filled row may be a method row that the module's table lost.
  if (unexplained > 0)
    LogHostLine("module " + path + ": " + std::to_string(unexplained) +
                " all-zero row(s) at the end of gTable left out (no sanitizer padding that the "
                "host recognises); " + std::to_string(module->method_count) +
                " method row(s) served");
  return true;
}

// The rows of the check table, up to its terminating row.
bool CountCheckRows(LoadedModule* module, std::string* why) {
  while (module->checks[module->check_count].api != nullptr) {
    const APICheckEntry& row = module->checks[module->check_count];
    if (row.method == nullptr || row.check == nullptr) {
      *why = "a check row has a null method or check function";
      return false;
    }
    if (++module->check_count == kMaxCheckRows) {
      *why = "the check table has no terminating row";
      return false;
    }
  }
  return true;
}

// Every method row is whole and has its check row.
bool CheckMethodRows(const LoadedModule& module, std::string* why) {
  for (size_t i = 0; i < module.method_count; ++i) {
    const APIMethodEntry& row = module.methods[i];
    if (row.api == nullptr || row.method == nullptr || row.handler == nullptr) {
      *why = "method row " + std::to_string(i + 1) + " has a null field";
      return false;
    }
    bool checked = false;
    for (size_t j = 0; j < module.check_count && !checked; ++j)
      checked = SameKey(row, module.checks[j]);
    if (!checked) {
      *why = Describe(row) + " has no check row";
      return false;
    }
  }
  return true;
}

bool ReadTables(void* handle, const std::string& path, LoadedModule* module, std::string* why) {
  auto get_table = reinterpret_cast<GetAPITableFunction>(dlsym(handle, "GetAPITable"));
  auto get_checks = reinterpret_cast<GetAPICheckTableFunction>(dlsym(handle, "GetAPICheckTable"));
  const void* g_table = dlsym(handle, "gTable");
  if (get_table == nullptr || get_checks == nullptr) {
    *why = "GetAPITable or GetAPICheckTable is not exported";
    return false;
  }
  if (g_table == nullptr) {
    *why = "gTable is not exported";
    return false;
  }
  module->methods = get_table();
  if (module->methods != g_table) {
    *why = "GetAPITable does not return gTable";
    return false;
  }
  if (!CountMethodRows(g_table, path, module, why)) return false;
  module->checks = get_checks();
  if (module->checks == nullptr) {
    *why = "GetAPICheckTable returns null";
    return false;
  }
  return CountCheckRows(module, why) && CheckMethodRows(*module, why);
}

}  // namespace

bool LoadModule(const std::string& path, LoadedModule* out, std::string* error) {
  // The appliance's libraries are in the global scope first: the module needs no search path
  // of its own, and may leave their symbols undefined.
  if (!OpenPlatformLibraries(error)) return false;
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    *error = std::string("cannot load the module: ") + dlerror();
    // Not given and found nowhere: every place that was looked in.
    if (access(path.c_str(), F_OK) != 0 && path == DefaultModulePath()) {
      const std::vector<std::string> places = DefaultModulePlaces();
      *error = "cannot load the module: no libappbackup.so in any of its places (";
      for (size_t i = 0; i < places.size(); ++i) *error += (i ? ", " : "") + places[i];
      *error += "); give one with --module FILE";
    }
    return false;
  }
  LoadedModule module;
  std::string why;
  if (!ReadTables(handle, path, &module, &why)) {
    dlclose(handle);
    return Refuse(path, why, error);
  }
  // Kept loaded for the life of the process: the tables point into it.
  *out = module;
  return true;
}

}  // namespace kova::host
