// Reading a whole file, or all that a descriptor gives, into memory: for the stand-ins and the
// host. The descriptor that a read opens is closed on every path.
#pragma once

#include <string>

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
  kRegularOnly,  // a regular file only; the open never waits, anything else is kNotRegular
};

// Appends the whole content of `path` to `bytes`. What was read before a failing read stays
// in `bytes`.
ReadResult ReadWholeFile(const std::string& path, FileKind kind, std::string* bytes);

// Appends to `bytes` all that `fd` gives until end of file, over interrupted calls; a
// non-blocking descriptor is waited on. `fd` stays open.
ReadResult ReadToEnd(int fd, std::string* bytes);

}  // namespace kova::appliance
