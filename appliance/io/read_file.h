// Reading a whole file, or all that a descriptor gives, into memory: for the stand-ins and the
// host. The descriptor that a read opens is closed on every path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "module/open_file.h"

namespace kova::appliance {

using appbackup::OpenFile;

// Which step of a read failed; errno's value then is in ReadResult::error_number.
enum class ReadFailure { kNone, kOpen, kNotRegular, kRead };

struct ReadResult {
  ReadFailure failure = ReadFailure::kNone;
  int error_number = 0;
  bool ok() const { return failure == ReadFailure::kNone; }
};

enum class FileKind {
  kAny,          // whatever `path` names: a FIFO is waited on until a writer opens it
  kRegularOnly,  // a regular file only; the open never waits, anything else is kNotRegular
};

// Appends the whole content of `path` to `bytes`. What was read before a failing read stays
// in `bytes`.
ReadResult ReadWholeFile(const std::string& path, FileKind kind, std::string* bytes);

// Opens `path` for reading into `file`, as ReadWholeFile does (kRegularOnly never waits and
// refuses anything but a regular file), and gives a regular file's size in `size` (0 for
// anything else) when `size` is not null.
ReadResult OpenForReading(const std::string& path, FileKind kind, OpenFile* file,
                          uint64_t* size);

// Reads `size` bytes from `fd` into `buffer`, over short and interrupted reads; `got` says how
// many came, fewer only at end of file. For files and blocking descriptors.
ReadResult ReadUpTo(int fd, char* buffer, size_t size, size_t* got);

// Appends to `bytes` all that `fd` gives until end of file, over interrupted calls; a
// non-blocking descriptor is waited on. `fd` stays open.
ReadResult ReadToEnd(int fd, std::string* bytes);

}  // namespace kova::appliance
