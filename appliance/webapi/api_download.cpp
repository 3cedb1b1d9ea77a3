// The download: the header lines (when the host asks for them), then the file's bytes in
// chunks of kChunk, to the host's output; every byte is written before Output returns, and the
// memory it takes is one chunk whatever the file's size.
#include "platform/api_download.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "appliance/io/read_file.h"
#include "appliance/io/write_all.h"
#include "appliance/state/appliance_state.h"
#include "appliance/webapi/answer_envelope.h"
#include "appliance/webapi/host_output.h"

namespace kova::webapi {
namespace {

int g_output_fd = 1;
bool g_with_headers = false;
DownloadDoneHook g_done_hook = nullptr;
DownloadWriter g_writer = nullptr;

}  // namespace

void SetDownloadOutput(int fd, bool with_headers) {
  g_output_fd = fd;
  g_with_headers = with_headers;
}

void SetDownloadDoneHook(DownloadDoneHook hook) { g_done_hook = hook; }

void SetDownloadWriter(DownloadWriter writer) { g_writer = writer; }

// Sends bytes to wherever the host wants its output.
bool Emit(std::string_view bytes) {
  if (g_writer != nullptr) return g_writer(bytes.data(), bytes.size());
  return kova::appliance::WriteAll(g_output_fd, bytes);
}

}  // namespace kova::webapi

namespace KOVA {
namespace {

constexpr char kDefaultMimeType[] = "application/octet-stream";

// A line break inside a header would let a value start a header or the body of its own.
bool IsSafeHeaderText(const std::string& text) {
  return text.find_first_of("\r\n", 0, 2) == std::string::npos &&
         text.find('\0') == std::string::npos;
}

constexpr size_t kChunk = 64 * 1024;

void SendCannotServe() {
  if (kova::webapi::g_with_headers)
    kova::webapi::Emit(
        "Status: 500 Internal Server Error\r\nContent-Type: application/json\r\n\r\n");
  // The host's answer when it could not serve, so that a file that cannot be sent after all
  // gets the same answer as a handler that sent nothing.
  kova::webapi::Emit(kova::webapi::ErrorEnvelope(500));
}

// The answer for the file at `path`: its header lines, when the host asks for them, and bytes;
// or the host's 500 when it cannot be opened or its first chunk cannot be read. A file that
// fits in one chunk is announced with the length read; a larger one with its size when opened,
// and exactly that many bytes are sent: a read that fails or a file that ends early after the
// header lines have gone cuts the answer short (-1).
int Send(const std::string& path, const std::string& mime_type,
         const std::vector<std::pair<std::string, std::string>>& headers) {
  // Only a regular file is read: a FIFO or a device at the path is refused without being
  // opened.
  using kova::appliance::ReadUpTo;
  kova::appliance::Descriptor file;
  uint64_t size = 0;
  // Not zeroed: only what a read fills is sent, and a small file touches only the pages it
  // fills (a download's process is forked for it, and every page it touches is copied).
  const std::unique_ptr<char[]> buffer(new char[kChunk]);
  size_t got = 0;
  if (!kova::appliance::OpenForReading(path, kova::appliance::FileKind::kRegularOnly, &file, &size)
           .ok() ||
      !ReadUpTo(file.fd(), buffer.get(), kChunk, &got).ok()) {
    SendCannotServe();
    return -1;
  }
  const uint64_t length = got < kChunk ? got : std::max<uint64_t>(size, got);
  if (kova::webapi::g_with_headers) {
    std::string head = "Status: 200 OK\r\nContent-Type: ";
    head += mime_type.empty() ? kDefaultMimeType : mime_type;
    head += "\r\n";
    for (const auto& [name, value] : headers) head += name + ": " + value + "\r\n";
    head += "Content-Length: " + std::to_string(length) + "\r\n\r\n";
    if (!kova::webapi::Emit(head)) return -1;
  }
  uint64_t sent = 0;
  while (sent < length) {
    if (got == 0) return -1;  // the file ended early
    const size_t part = static_cast<size_t>(std::min<uint64_t>(got, length - sent));
    if (!kova::webapi::Emit(std::string_view(buffer.get(), part))) return -1;
    sent += part;
    if (sent < length &&
        !ReadUpTo(file.fd(), buffer.get(),
                  static_cast<size_t>(std::min<uint64_t>(kChunk, length - sent)), &got)
             .ok())
      return -1;
  }
  return 0;
}

}  // namespace

APIDownload::APIDownload() = default;
APIDownload::~APIDownload() = default;

void APIDownload::SetHeader(const std::string& name, const std::string& value) {
  kova::appliance::Trace("APIDownload::SetHeader", name, value);
  if (name.empty() || !IsSafeHeaderText(name) || !IsSafeHeaderText(value)) return;
  headers_.emplace_back(name, value);
}

void APIDownload::SetMimeType(const std::string& type) {
  kova::appliance::Trace("APIDownload::SetMimeType", type);
  if (IsSafeHeaderText(type)) mime_type_ = type;
}

int APIDownload::Output(const std::string& path) {
  kova::appliance::Trace("APIDownload::Output", path);
  const int result = Send(path, mime_type_, headers_);
  if (kova::webapi::g_done_hook != nullptr) kova::webapi::g_done_hook(result);
  return result;
}

}  // namespace KOVA
