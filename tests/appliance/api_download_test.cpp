#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "appliance/webapi/host_output.h"
#include "platform/api_download.h"
#include "tests/support/temp_dir.h"

namespace {

using kova::testing::ReadFile;
using kova::testing::TempDir;

class ApiDownload : public ::testing::Test {
 protected:
  ~ApiDownload() override { kova::webapi::SetDownloadOutput(1, false); }

  // Runs one download into a fresh output file and gives what it wrote.
  std::string Send(const std::string& path, bool with_headers, int* result,
                   const char* mime = "image/jpeg") {
    const std::string out = dir_.path() + "/out" + std::to_string(++sends_);
    int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    EXPECT_GE(fd, 0);
    kova::webapi::SetDownloadOutput(fd, with_headers);
    {
      KOVA::APIDownload download;
      download.SetHeader("Cache-Control", "max-age=60");
      if (mime != nullptr) download.SetMimeType(mime);
      *result = download.Output(path);
    }
    close(fd);
    return ReadFile(out);
  }

  TempDir dir_;
  int sends_ = 0;
};

TEST_F(ApiDownload, WritesHeadersThenTheExactBytes) {
  const std::string bytes("\x89PNG\r\n\0\x01", 8);
  const std::string file = dir_.Write("icon.png", bytes);
  int result = 1;
  EXPECT_EQ(Send(file, true, &result),
            "Status: 200 OK\r\nContent-Type: image/jpeg\r\nCache-Control: max-age=60\r\n"
            "Content-Length: 8\r\n\r\n" + bytes);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(Send(file, false, &result), bytes);
  EXPECT_EQ(result, 0);
}

TEST_F(ApiDownload, HeadersInCallOrderAndADefaultType) {
  const std::string file = dir_.Write("empty", "");
  const std::string out = dir_.path() + "/out";
  int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  kova::webapi::SetDownloadOutput(fd, true);
  KOVA::APIDownload download;
  download.SetHeader("X-B", "2");
  download.SetHeader("X-Injected", "1\r\nStatus: 302");  // a line break would split the header
  download.SetHeader("X-A", "1");
  EXPECT_EQ(download.Output(file), 0);
  close(fd);
  EXPECT_EQ(ReadFile(out),
            "Status: 200 OK\r\nContent-Type: application/octet-stream\r\nX-B: 2\r\nX-A: 1\r\n"
            "Content-Length: 0\r\n\r\n");
}

// What cannot be sent gets the host's own answer for a request it could not serve; a FIFO is
// refused without waiting for a writer.
TEST_F(ApiDownload, AnythingButARegularFileSendsTheHostsError) {
  const std::string fifo = dir_.path() + "/fifo.png";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  const std::string envelope = "{\"success\":false,\"error\":{\"code\":500,\"detail\":null}}\n";
  for (const std::string& path : {dir_.path() + "/missing.png", dir_.path(), fifo}) {
    SCOPED_TRACE(path);
    int result = 0;
    EXPECT_EQ(Send(path, true, &result),
              "Status: 500 Internal Server Error\r\nContent-Type: application/json\r\n\r\n" +
                  envelope);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(Send(path, false, &result), envelope);
    EXPECT_EQ(result, -1);
  }
}

// A non-blocking pipe that a slow reader empties takes the file in many partial writes; all of
// them must have happened when Output returns.
TEST_F(ApiDownload, LargeFileIsWrittenWholeThroughPartialWrites) {
  std::string bytes(3 * 1024 * 1024 + 17, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + i / 4096);
  const std::string file = dir_.Write("big.bin", bytes);
  int pipe_fds[2];
  ASSERT_EQ(pipe2(pipe_fds, O_CLOEXEC), 0);
  ASSERT_EQ(fcntl(pipe_fds[1], F_SETFL, O_NONBLOCK), 0);
  std::string received;
  std::thread reader([&] {
    char buffer[4096];
    ssize_t n;
    while ((n = read(pipe_fds[0], buffer, sizeof buffer)) > 0) {
      received.append(buffer, static_cast<size_t>(n));
      usleep(20);
    }
  });
  kova::webapi::SetDownloadOutput(pipe_fds[1], false);
  int result;
  {
    KOVA::APIDownload download;
    result = download.Output(file);
  }
  close(pipe_fds[1]);
  reader.join();
  close(pipe_fds[0]);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(received.size(), bytes.size());
  EXPECT_TRUE(received == bytes);
}

// A file far larger than any buffer the download may hold: 1 GiB, sparse, with marks of its
// own at the start, across the first chunk boundaries, in the middle and at the end. It must
// arrive whole and byte-exact through the host's writer, in calls no larger than a bounded
// chunk, so that what the download holds does not grow with the file.
struct Mark {
  uint64_t offset;
  std::string bytes;
};
constexpr uint64_t kSparseSize = uint64_t{1} << 30;
constexpr size_t kMaxWriterCall = 1 << 20;

struct WriterLog {
  std::vector<Mark> marks;
  uint64_t received = 0;
  size_t largest_call = 0;
  size_t calls = 0;
  uint64_t first_wrong = UINT64_MAX;  // the offset of the first byte that differs
};
WriterLog* g_log = nullptr;

char Expected(uint64_t offset) {
  for (const Mark& mark : g_log->marks)
    if (offset >= mark.offset && offset < mark.offset + mark.bytes.size())
      return mark.bytes[offset - mark.offset];
  return '\0';
}

bool CheckingWriter(const char* data, size_t size) {
  WriterLog& log = *g_log;
  ++log.calls;
  log.largest_call = std::max(log.largest_call, size);
  // Zeros are checked a word at a time; only the bytes near a mark are compared one by one.
  for (size_t i = 0; i < size && log.first_wrong == UINT64_MAX; ++i) {
    const uint64_t at = log.received + i;
    bool near_mark = false;
    for (const Mark& mark : log.marks)
      near_mark |= at + 8 > mark.offset && at < mark.offset + mark.bytes.size();
    if (!near_mark && i + 8 <= size && at % 8 == 0) {
      uint64_t word;
      std::memcpy(&word, data + i, 8);
      if (word == 0) {
        i += 7;
        continue;
      }
    }
    if (data[i] != Expected(at)) log.first_wrong = at;
  }
  log.received += size;
  return true;
}

TEST_F(ApiDownload, HugeSparseFileGoesWholeInBoundedChunks) {
  const std::string file = dir_.path() + "/huge.bin";
  WriterLog log;
  log.marks = {{0, "\x89PNG start"},
               {64 * 1024 - 3, "across the first boundary"},
               {kSparseSize / 2 + 12345, "the middle"},
               {kSparseSize - 7, "the end"}};
  {
    int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    for (const Mark& mark : log.marks)
      ASSERT_EQ(pwrite(fd, mark.bytes.data(), mark.bytes.size(), static_cast<off_t>(mark.offset)),
                static_cast<ssize_t>(mark.bytes.size()));
    ASSERT_EQ(ftruncate(fd, static_cast<off_t>(kSparseSize)), 0);
    close(fd);
  }
  g_log = &log;
  kova::webapi::SetDownloadOutput(-1, false);  // the bytes only, counted from offset 0
  kova::webapi::SetDownloadWriter(CheckingWriter);
  int result;
  {
    KOVA::APIDownload download;
    result = download.Output(file);
  }
  kova::webapi::SetDownloadWriter(nullptr);
  g_log = nullptr;
  EXPECT_EQ(result, 0);
  EXPECT_EQ(log.received, kSparseSize);
  EXPECT_GT(log.calls, kSparseSize / kMaxWriterCall) << "the file did not come in chunks";
  EXPECT_LE(log.largest_call, kMaxWriterCall);
  EXPECT_EQ(log.first_wrong, UINT64_MAX) << "a byte differs at offset " << log.first_wrong;
}

// The same file through its descriptor's /proc name, as a host that hands out an open file
// gives it, and an announced length that is the file's.
TEST_F(ApiDownload, SendsAFileNamedThroughProcSelfFd) {
  const std::string bytes(200 * 1024 + 5, 'k');
  const std::string file = dir_.Write("opened.bin", bytes);
  int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  int result = 1;
  const std::string sent = Send("/proc/self/fd/" + std::to_string(fd), true, &result);
  close(fd);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(sent, "Status: 200 OK\r\nContent-Type: image/jpeg\r\nCache-Control: max-age=60\r\n"
                  "Content-Length: 204805\r\n\r\n" + bytes);
}

}  // namespace
