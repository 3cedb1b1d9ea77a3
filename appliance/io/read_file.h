// Reading a whole file, or all that a descriptor gives, into memory: for the stand-ins and the
// host. The descriptor that a read opens is closed on every path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "appliance/io/descriptor.h"

namespace kova::appliance {

// Which step of a read failed; errno's value then is in ReadResult::error_number.
enum class ReadFailure { kNone, kOpen, kNotRegular, kRead };

struct ReadResult {
  ReadFailure failure = ReadFailure::kNone;
  int error_number = 0;
  bool ok() const { return failure == ReadFailure::kNone; }
};

enum class FileKind {
  kAny,          // whatever `path` names: a FIFO is waited on until a writer opens it
  // A regular file only; anything else is kNotRegular without being opened (a device's driver
  // never sees an open, a FIFO is never waited on), and so is a file that is not the one
  // looked at by the time it is opened. A lease that another process holds on the file is
  // broken as by any reader, and the open waits until the holder lets go (at most the
  // kernel's lease-break-time).
  kRegularOnly,
};

// Appends the whole content of `path` to `bytes`. What was read before a failing read stays
// in `bytes`.
ReadResult ReadWholeFile(const std::string& path, FileKind kind, std::string* bytes);

// Opens `path` for reading into `file`, as ReadWholeFile does, and gives a regular file's size
// in `size` (0 for anything else) when `size` is not null.
ReadResult OpenForReading(const std::string& path, FileKind kind, Descriptor* file,
                          uint64_t* size);

// Reads `size` bytes from `fd` into `buffer`, over short and interrupted reads; `got` says how
// many came, fewer only at end of file. For files and blocking descriptors.
ReadResult ReadUpTo(int fd, char* buffer, size_t size, size_t* got);

// Appends to `bytes` all that `fd` gives until end of file, over interrupted calls; a
// non-blocking descriptor is waited on. `fd` stays open.
ReadResult ReadToEnd(int fd, std::string* bytes);

}  // namespace kova::appliance
