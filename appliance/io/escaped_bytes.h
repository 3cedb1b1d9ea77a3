// Bytes from a request or a call, fit for one line of a log or a trace.
#pragma once

#include <string>
#include <string_view>

namespace kova::appliance {

// Whether a space is kept as it is (a name in a sentence) or escaped (one of several words
// of a line, kept apart by spaces).
enum class Spaces { kKept, kEscaped };

// Appends `bytes` to `line`: printable ASCII as it is; controls, DEL, every byte above it
// and the backslash as \xNN, so that the line stays one line and reads back unambiguously.
void AppendEscaped(std::string* line, std::string_view bytes, Spaces spaces);

}  // namespace kova::appliance
