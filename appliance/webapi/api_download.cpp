// The download: the whole file is read first, then the header lines (when the host asks for
// them) and the bytes go to the host's output descriptor, every byte before Output returns.
#include "platform/api_download.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "appliance/io/write_all.h"
#include "appliance/state/appliance_state.h"
#include "appliance/webapi/host_output.h"

namespace kova::webapi {
namespace {

int g_output_fd = 1;
bool g_with_headers = false;

}  // namespace

void SetDownloadOutput(int fd, bool with_headers) {
  g_output_fd = fd;
  g_with_headers = with_headers;
}

}  // namespace kova::webapi

namespace KOVA {
namespace {

using kova::appliance::WriteAll;

constexpr char kDefaultMimeType[] = "application/octet-stream";
// What the host answers when it could not serve, so that a file that cannot be sent after all
// gets the same answer as a handler that sent nothing.
constexpr char kCannotServe[] = "{\"success\":false,\"error\":{\"code\":500,\"detail\":null}}\n";

// A line break inside a header would let a value start a header or the body of its own.
bool IsSafeHeaderText(const std::string& text) {
  return text.find_first_of("\r\n", 0, 2) == std::string::npos &&
         text.find('\0') == std::string::npos;
}

// Only a regular file is read, and the open never waits: a FIFO or a device at the path is
// opened non-blocking and then refused.
bool ReadAll(const std::string& path, std::string* bytes) {
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat status;
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    close(fd);
    return false;
  }
  char buffer[65536];
  bool ok = true;
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    bytes->append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  return ok;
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
  std::string body;
  if (!ReadAll(path, &body)) {
    if (kova::webapi::g_with_headers)
      WriteAll(kova::webapi::g_output_fd,
               "Status: 500 Internal Server Error\r\nContent-Type: application/json\r\n\r\n");
    WriteAll(kova::webapi::g_output_fd, kCannotServe);
    return -1;
  }
  std::string head;
  if (kova::webapi::g_with_headers) {
    head = "Status: 200 OK\r\nContent-Type: ";
    head += mime_type_.empty() ? kDefaultMimeType : mime_type_;
    head += "\r\n";
    for (const auto& [name, value] : headers_) head += name + ": " + value + "\r\n";
    head += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  }
  if (!WriteAll(kova::webapi::g_output_fd, head) || !WriteAll(kova::webapi::g_output_fd, body))
    return -1;
  return 0;
}

}  // namespace KOVA
