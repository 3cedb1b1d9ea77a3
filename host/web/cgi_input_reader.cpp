/*
 * Gathers a CGI request from the environment and a file descriptor. ReadCgiInput takes the
 * variables first, because the announced length decides how much body ReadAnnouncedBody asks for.
 * That function sees the input only through two callbacks, which here add the deadline, the retry
 * after a signal and the look for surplus bytes.
 */
#include "host/web/cgi_input_reader.h"

#include "host/web/request_timer.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace kova::host {
namespace {

// Polls with no wait, then reads, since poll can also report POLLIN at the end of input, where
// read returns 0. The byte found is consumed and dropped.
bool MoreWaiting(int fd) {
  struct pollfd p = {fd, POLLIN, 0};
  if (poll(&p, 1, 0) != 1 || (p.revents & POLLIN) == 0) return false;
  char byte;
  return read(fd, &byte, 1) == 1;
}

}  // namespace

CgiInput CgiVariables(const std::function<const char*(const char* name)>& lookup) {
  auto text = [&](const char* name, bool* set = nullptr) {
    const char* value = lookup(name);
    if (set != nullptr) *set = value != nullptr;
    return std::string(value != nullptr ? value : "");
  };
  CgiInput input;
  input.request_method = text("REQUEST_METHOD");
  input.query_string = text("QUERY_STRING");
  input.content_type = text("CONTENT_TYPE");
  input.content_length = text("CONTENT_LENGTH", &input.has_content_length);
  return input;
}

void ReadAnnouncedBody(CgiInput* input,
                       const std::function<long(char* buffer, size_t size)>& read_some,
                       const std::function<bool()>& more_waiting) {
  const ContentLength length = ReadContentLength(*input);
  // For any other kind nothing is read, yet more_waiting is still asked below, as 0 bytes of 0
  // have arrived.
  const size_t wanted = length.kind == ContentLength::Kind::kLength ? length.bytes : 0;
  input->body.resize(wanted);
  size_t got = 0;
  while (got < wanted) {
    const long n = read_some(&input->body[got], wanted - got);
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  // Drops the unfilled tail: 60 bytes received of 100 announced leave a body of 60.
  input->body.resize(got);
  if (got == wanted) input->body_overrun = more_waiting();
}

CgiInput ReadCgiInput(int fd, long long deadline_ms) {
  CgiInput input = CgiVariables([](const char* name) { return std::getenv(name); });
  ReadAnnouncedBody(
      &input,
      [fd, deadline_ms, &input](char* buffer, size_t size) -> long {
        if (deadline_ms != 0) {
          struct pollfd p = {fd, POLLIN, 0};
          int ready;
          do {
            // Worked out again after each interruption, so that repeated signals cannot extend the
            // deadline.
            const long long left = deadline_ms - NowMs();
            ready = left > 0 ? poll(&p, 1, static_cast<int>(left)) : 0;
          } while (ready < 0 && errno == EINTR);
          if (ready == 0) {
            input.late = true;
            // Ends the loop in ReadAnnouncedBody like a failed read; the bytes already received
            // are kept.
            return -1;
          }
        }
        ssize_t n;
        do n = read(fd, buffer, size);
        while (n < 0 && errno == EINTR);
        return n;
      },
      [fd] { return MoreWaiting(fd); });
  return input;
}

}  // namespace kova::host
