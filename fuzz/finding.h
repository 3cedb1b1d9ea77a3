// How a harness reports an input that breaks one of its rules: a message naming the harness,
// then abort(), so that libFuzzer keeps the input as a crash.
#pragma once

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>

namespace kova::fuzz {

[[noreturn]] inline void Finding(const char* what) {
  fprintf(stderr, "%s: %s\n", program_invocation_short_name, what);
  abort();
}

inline void Require(bool holds, const char* what) {
  if (!holds) Finding(what);
}

}  // namespace kova::fuzz
