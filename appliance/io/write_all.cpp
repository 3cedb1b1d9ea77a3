/*
 * Writes a whole buffer, moving past what each write took and polling while the descriptor is
 * full.
 */
#include "appliance/io/write_all.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace kova::appliance {

bool WriteAll(int fd, std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd ready = {fd, POLLOUT, 0};
      if (poll(&ready, 1, -1) < 0 && errno != EINTR) return false;
      continue;
    }
    // A write that takes 0 bytes counts as a failure, since retrying it could loop forever.
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace kova::appliance
