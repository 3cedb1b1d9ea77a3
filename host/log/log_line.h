// One line on standard error, the host's log in every mode: the module's syslog lines and the
// host's own notes. A line is written whole with one write, or counted as lost; the next line
// that can be written is preceded by "IDENT: N lines could not be written: REASON".
#pragma once

#include <cstddef>
#include <string>

namespace kova::host {

// The longest line written, its newline included; a longer text is cut and says so.
constexpr size_t kLogLineBytes = 4096;

// Writes "IDENT: TEXT\n" (no second newline when TEXT ends with one).
void WriteLogLine(const char* ident, const char* text, size_t length);

// The host's own note: "kova-webapi: MESSAGE".
void LogHostLine(const std::string& message);

// From now on this process and the processes it forks afterwards keep one count of lost
// lines, so that whichever of them writes next says it (the persistent mode's processes).
// Without it the count is this process's own.
void ShareLostLineCount();

}  // namespace kova::host
