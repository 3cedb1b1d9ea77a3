#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>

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

}  // namespace
