// The utility library's last error, as its functions set it.
#pragma once

namespace kova::klib {

// Error codes of the stand-in library.
constexpr int kErrOutOfMemory = 0x0B00;
constexpr int kErrBadParameter = 0x0D00;
constexpr int kErrShareTest = 0x1700;

void SetLastError(int code, const char* file, int line);

}  // namespace kova::klib
