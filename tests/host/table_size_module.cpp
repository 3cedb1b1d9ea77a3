// Modules whose method table tests how the host learns its length from the symbol size:
// RAGGED_TABLE, a size that is not a whole number of rows, and UNSIZED_TABLE, no size at all
// (both refused); PADDED_TABLE, one row followed by a zeroed one that no sanitizer poisoned,
// as a table with a lost row would end (one row seen, and a note). The one method answers
// nothing.
//
// gTable is laid out in assembly so that its symbol size is exactly the one under test,
// whatever the compiler and its sanitizers would give a C++ object; its row is four of the
// target's words, as APIMethodEntry is (32 bytes on a 64-bit target, 16 on a 32-bit one).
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

// A machine word: the directive that lays one down, its bytes and its alignment (log2).
#if UINTPTR_MAX > 0xffffffffu
#define WORD ".quad "
#define WORD_BYTES "8"
#define WORD_ALIGN "3"
#define VERSION_WORD " .long 1\n .zero 4\n"
#else
#define WORD ".long "
#define WORD_BYTES "4"
#define WORD_ALIGN "2"
#define VERSION_WORD " .long 1\n"
#endif

// After the one row: a word more and its size taken (ragged); nothing and no size (unsized);
// a zeroed row more and its size taken (padded).
#if defined(RAGGED_TABLE)
#define TABLE_END " .zero " WORD_BYTES "\n .size gTable, . - gTable\n"
#elif defined(UNSIZED_TABLE)
#define TABLE_END ""
#elif defined(PADDED_TABLE)
#define TABLE_END " .zero 0b - gTable\n .size gTable, . - gTable\n"
#endif

// One row: api, version (an int32_t padded to a word), method, handler.
asm(".pushsection .data.rel.ro, \"aw\"\n"
    " .globl gTable\n"
    " .type gTable, %object\n"
    " .p2align " WORD_ALIGN "\n"
    "gTable:\n"
    " " WORD "kTestApi\n"
    VERSION_WORD
    " " WORD "kTestMethod\n"
    " " WORD "TestHandler\n"
    "0:\n"
    TABLE_END
    " .popsection\n");
