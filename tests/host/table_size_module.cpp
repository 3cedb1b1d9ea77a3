// Modules whose method table tests how the host learns its length from the symbol size:
// RAGGED_TABLE, a size that is not a whole number of rows, and UNSIZED_TABLE, no size at all
// (both refused); PADDED_TABLE, one row followed by a zeroed one that no sanitizer poisoned,
// as a table with a lost row would end (one row seen, and a note). The one method answers
// nothing.
//
// gTable is laid out in assembly so that its symbol size is exactly the one under test,
// whatever the compiler and its sanitizers would give a C++ object.
#include "platform/method_table.h"

#define HIDDEN __attribute__((visibility("hidden")))
#define EXPORT __attribute__((visibility("default")))

extern "C" {

HIDDEN extern const char kTestApi[] = "KOVA.Test";
HIDDEN extern const char kTestMethod[] = "run";
HIDDEN void TestHandler(KOVA::APIRequest*, KOVA::APIResponse*) {}
HIDDEN bool TestCheck(KOVA::APIRequest*, KOVA::APIResponse*) { return true; }

EXPORT extern const APIMethodEntry gTable[];
EXPORT extern const APICheckEntry gCheckTable[2];
const APICheckEntry gCheckTable[2] = {{kTestApi, 1, kTestMethod, TestCheck, 0, 0}, {}};

EXPORT const APIMethodEntry* GetAPITable(void) { return gTable; }
EXPORT const APICheckEntry* GetAPICheckTable(void) { return gCheckTable; }

}  // extern "C"

#if defined(RAGGED_TABLE)
#define TABLE_END ".zero 8\n .size gTable, 40\n"
#elif defined(UNSIZED_TABLE)
#define TABLE_END ""
#elif defined(PADDED_TABLE)
#define TABLE_END ".zero 32\n .size gTable, 64\n"
#endif

// One row: api, version (a word), method, handler.
asm(".pushsection .data.rel.ro, \"aw\"\n"
    " .globl gTable\n"
    " .type gTable, @object\n"
    " .p2align 3\n"
    "gTable:\n"
    " .quad kTestApi\n"
    " .long 1\n"
    " .zero 4\n"
    " .quad kTestMethod\n"
    " .quad TestHandler\n"
    " " TABLE_END
    " .popsection\n");
