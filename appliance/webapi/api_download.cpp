// The download: the whole file is read first, then the header lines (when the host asks for
// them) and the bytes go to the host's output descriptor, every byte before Output returns.
#include "platform/api_download.h"

#include "appliance/io/read_file.h"
#include "appliance/io/write_all.h"
#include "appliance/state/appliance_state.h"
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
bool Emit(const std::string& bytes) {
  if (g_writer != nullptr) return g_writer(bytes.data(), bytes.size());
  return kova::appliance::WriteAll(g_output_fd, bytes);
}

}  // namespace kova::webapi

namespace KOVA {
namespace {

constexpr char kDefaultMimeType[] = "application/octet-stream";
// What the host answers when it could not serve, so that a file that cannot be sent after all
// gets the same answer as a handler that sent nothing.
constexpr char kCannotServe[] = "{\"success\":false,\"error\":{\"code\":500,\"detail\":null}}\n";

// A line break inside a header would let a value start a header or the body of its own.
bool IsSafeHeaderText(const std::string& text) {
  return text.find_first_of("\r\n", 0, 2) == std::string::npos &&
         text.find('\0') == std::string::npos;
}

// The answer for the file at `path`: its header lines, when the host asks for them, and bytes;
// or the host's 500 when it cannot be read.
int Send(const std::string& path, const std::string& mime_type,
         const std::vector<std::pair<std::string, std::string>>& headers) {
  // Only a regular file is read, and the open never waits: a FIFO or a device at the path is
  // opened non-blocking and then refused.
  std::string body;
  if (!kova::appliance::ReadWholeFile(path, kova::appliance::FileKind::kRegularOnly, &body)
           .ok()) {
    if (kova::webapi::g_with_headers)
      kova::webapi::Emit(
          "Status: 500 Internal Server Error\r\nContent-Type: application/json\r\n\r\n");
    kova::webapi::Emit(kCannotServe);
    return -1;
  }
  std::string head;
  if (kova::webapi::g_with_headers) {
    head = "Status: 200 OK\r\nContent-Type: ";
    head += mime_type.empty() ? kDefaultMimeType : mime_type;
    head += "\r\n";
    for (const auto& [name, value] : headers) head += name + ": " + value + "\r\n";
    head += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  }
  if (!kova::webapi::Emit(head) || !kova::webapi::Emit(body)) return -1;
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
