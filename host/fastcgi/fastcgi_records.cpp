/*
 * Builds FastCGI records and writes an answer to the connection as a stream of them. AnswerStream
 * gathers bytes until a record is full or the answer ends, then sends header, content and any
 * closing records with one gathered write. The closing records are an empty output record and the
 * end of the request. A failed write is remembered, and later calls then send nothing.
 */
#include "host/fastcgi/fastcgi_records.h"

#include <fastcgi.h>
#include <sys/uio.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "host/core/envelope.h"

namespace kova::host {
namespace {

constexpr size_t kMaxContent = FCGI_MAX_LENGTH;

// The header of a record of `type` for `request_id` with `size` bytes of content.
std::array<char, FCGI_HEADER_LEN> RecordHeader(unsigned request_id, int type, size_t size) {
  // The content length is split into two bytes, high first: 1000 gives 3 and 232. The last two
  // bytes say no padding and fill the reserved place.
  return {FCGI_VERSION_1,
          static_cast<char>(type),
          static_cast<char>((request_id >> 8) & 0xff),
          static_cast<char>(request_id & 0xff),
          static_cast<char>(size >> 8),
          static_cast<char>(size & 0xff),
          0,
          0};
}

// Writes the `count` pieces whole, in as few calls as the connection takes them.
bool WriteAll(int fd, struct iovec* pieces, int count) {
  while (count > 0) {
    const ssize_t n = writev(fd, pieces, count);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    size_t done = static_cast<size_t>(n);
    // Skips the pieces that went out whole, empty ones included. With pieces of 8, 100 and 24
    // bytes and 50 written, the first is dropped and the second resumes at byte 42 with 58 left.
    while (count > 0 && done >= pieces->iov_len) {
      done -= pieces->iov_len;
      ++pieces;
      --count;
    }
    if (count > 0) {
      pieces->iov_base = static_cast<char*>(pieces->iov_base) + done;
      pieces->iov_len -= done;
    }
  }
  return true;
}

void AppendEnd(std::string* out, unsigned request_id) {
  // A record without content closes the output stream, so it must come after the last output and
  // before the end of the request.
  AppendRecord(out, request_id, FCGI_STDOUT, "");
  // Application status 0, the request complete.
  FCGI_EndRequestBody end = {};
  end.protocolStatus = FCGI_REQUEST_COMPLETE;
  AppendRecord(out, request_id, FCGI_END_REQUEST,
               std::string_view(reinterpret_cast<const char*>(&end), sizeof end));
}

}  // namespace

// The content is not split here, so it must fit the two-byte length: at most 65535 bytes.
void AppendRecord(std::string* out, unsigned request_id, int type, std::string_view content) {
  const auto header = RecordHeader(request_id, type, content.size());
  out->append(header.data(), header.size());
  out->append(content);
}

// Kept for the last request id, so a repeat costs nothing. The returned reference shows other
// bytes after a call with a different id.
const std::string& LateAnswerRecords(unsigned request_id) {
  static bool made = false;
  static unsigned made_for = 0;
  static std::string records;
  if (!made || made_for != request_id) {
    records.clear();
    AppendRecord(&records, request_id, FCGI_STDOUT, AnswerBytes(HostErrorAnswer(504), true));
    AppendEnd(&records, request_id);
    made = true;
    made_for = request_id;
  }
  return records;
}

bool AnswerStream::Write(const char* data, size_t size) {
  while (size > 0 && !failed_) {
    // A full buffer is flushed at once, so there is always room here. 70000 bytes into an empty
    // stream send one record of 65535 and leave 4465 pending.
    const size_t room = kMaxContent - pending_.size();
    const size_t part = size < room ? size : room;
    pending_.append(data, part);
    data += part;
    size -= part;
    if (pending_.size() == kMaxContent && !Flush(false)) return false;
  }
  return !failed_;
}

bool AnswerStream::End() { return Flush(true); }

bool AnswerStream::Flush(bool ending) {
  if (failed_) return false;
  // The record's header, the bytes where they are, and the end: one write.
  auto head = RecordHeader(request_id_, FCGI_STDOUT, pending_.size());
  // With nothing pending the header is left out, as an empty output record would close the stream
  // a first time before AppendEnd does. Ending then writes just 24 bytes: 8 for the empty record
  // and 16 for the end.
  const size_t head_size = pending_.empty() ? 0 : head.size();
  std::string end;
  if (ending) AppendEnd(&end, request_id_);
  struct iovec pieces[3] = {{head.data(), head_size},
                            {pending_.data(), pending_.size()},
                            {end.data(), end.size()}};
  failed_ = !WriteAll(fd_, pieces, 3);
  pending_.clear();
  return !failed_;
}

}  // namespace kova::host
