// A module whose method table the host must refuse: built once with a table whose symbol
// size is not a whole number of rows (RAGGED_TABLE) and once with a table whose symbol has
// no size at all (UNSIZED_TABLE).
#include "platform/method_table.h"

namespace {

void Handler(KOVA::APIRequest*, KOVA::APIResponse*) {}
bool Check(KOVA::APIRequest*, KOVA::APIResponse*) { return true; }

}  // namespace

#define EXPORT __attribute__((visibility("default")))

extern "C" {

#if defined(RAGGED_TABLE)
struct RaggedTable {
  APIMethodEntry row;
  char tail[8];
};
EXPORT extern const RaggedTable gTable;
const RaggedTable gTable = {{"KOVA.Test", 1, "run", Handler}, {}};
#elif defined(UNSIZED_TABLE)
EXPORT extern const APIMethodEntry gTable[1];
const APIMethodEntry gTable[1] = {{"KOVA.Test", 1, "run", Handler}};
#endif

EXPORT extern const APICheckEntry gCheckTable[2];
const APICheckEntry gCheckTable[2] = {{"KOVA.Test", 1, "run", Check, 0, 0}, {}};

EXPORT const APIMethodEntry* GetAPITable(void) {
  return reinterpret_cast<const APIMethodEntry*>(&gTable);
}
EXPORT const APICheckEntry* GetAPICheckTable(void) { return gCheckTable; }

}  // extern "C"

#if defined(UNSIZED_TABLE)
// Overrides the size the compiler gave the symbol (needs -fno-toplevel-reorder).
asm(".size gTable, 0");
#endif
