// Making a request value safe to use as one component of a file path.
#pragma once

#include <string>

namespace appbackup {

// Removes every '/', then empties the text when it is exactly "..". Nothing else changes:
// ".", "...", a backslash, a NUL and dots inside a longer text stay.
void SanitizePathComponent(std::string& text);

}  // namespace appbackup
