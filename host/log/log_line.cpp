/*
 * Builds each log line in a stack buffer and sends it to standard error in one WriteAll call. A
 * failed write is counted, with its errno, in the LostLines record that g_lost points to; a later
 * call reads that count, puts a note ahead of its own line and subtracts the count once the write
 * succeeds. The record starts as this process's own and can move to memory shared with children
 * forked later.
 */
#include "host/log/log_line.h"

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string_view>

#include "appliance/io/write_all.h"

namespace kova::host {
namespace {

struct LostLines {
  std::atomic<unsigned long> count{0};
  std::atomic<int> error{0};  // errno of the last line lost
};

LostLines g_own;
LostLines* g_lost = &g_own;

constexpr char kCutNote[] = " [line cut]";
constexpr size_t kIdentBytes = 64;  // an identity is a short name

// Appends "IDENT: TEXT\n" at `out`, within `room` bytes; returns the bytes written.
size_t Compose(char* out, size_t room, const char* ident, const char* text, size_t length) {
  const size_t ident_length = std::strlen(ident);
  size_t used = 0;
  auto put = [&](const char* bytes, size_t n) {
    std::memcpy(out + used, bytes, n);
    used += n;
  };
  put(ident, ident_length < kIdentBytes ? ident_length : kIdentBytes);
  put(": ", 2);
  if (length > 0 && text[length - 1] == '\n') --length;
  if (used + length + 1 > room) {  // room is kLogLineBytes, far above the prefix
    // What remains after the prefix, the note and the newline: with a 13-byte prefix and room for
    // 4096, 4096 - 13 - 1 - 11 = 4071 bytes of text, so the line ends exactly at the limit.
    const size_t keep = room - used - 1 - (sizeof kCutNote - 1);
    put(text, keep);
    put(kCutNote, sizeof kCutNote - 1);
  } else {
    put(text, length);
  }
  put("\n", 1);
  return used;
}

}  // namespace

void WriteLogLine(const char* ident, const char* text, size_t length) {
  const int saved_errno = errno;
  // Room for two full lines, the note on lost lines and the message, so that both go out together.
  char line[2 * kLogLineBytes];
  size_t used = 0;
  const unsigned long lost = g_lost->count.load();
  if (lost > 0) {
    char note[128];
    const int n = std::snprintf(note, sizeof note, "%lu line%s could not be written: %s", lost,
                                lost == 1 ? "" : "s", std::strerror(g_lost->error.load()));
    used = Compose(line, kLogLineBytes, ident, note, n > 0 ? static_cast<size_t>(n) : 0);
  }
  used += Compose(line + used, kLogLineBytes, ident, text, length);
  if (kova::appliance::WriteAll(STDERR_FILENO, std::string_view(line, used))) {
    if (lost > 0) g_lost->count.fetch_sub(lost);
  } else {
    g_lost->error.store(errno);
    // Adds this line only: the losses named in the note were not subtracted, so 3 lost before
    // become 4.
    g_lost->count.fetch_add(1);
  }
  errno = saved_errno;
}

void LogHostLine(const std::string& message) {
  WriteLogLine("kova-webapi", message.data(), message.size());
}

void ShareLostLineCount() {
  if (g_lost != &g_own) return;
  void* shared = mmap(nullptr, sizeof(LostLines), PROT_READ | PROT_WRITE,
                      MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (shared == MAP_FAILED) return;  // each process keeps its own count
  LostLines* lost = new (shared) LostLines;
  lost->count.store(g_own.count.load());
  lost->error.store(g_own.error.load());
  // Switched last, once the losses counted so far have been carried over.
  g_lost = lost;
}

}  // namespace kova::host
