#include "host/fastcgi/request_head.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <vector>

#include "host/web/request_timer.h"

namespace kova::host {
HeadVerdict AwaitRequestHead(int fd, long long deadline_ms) {
  // A head as lighttpd sends it fits the small buffer; only a larger one needs the large.
  static unsigned char small[8192];
  static std::vector<unsigned char> large;
  unsigned char* buffer = small;
  size_t capacity = sizeof small;
  size_t seen = 0;
  int nap_ms = 1;
  for (;;) {
    const ssize_t n = recv(fd, buffer, capacity, MSG_PEEK | MSG_DONTWAIT);
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
      return {HeadVerdict::Kind::kIncomplete, "the connection failed"};
    if (n == 0)  // closed before it said anything, there is nothing to note
      return {HeadVerdict::Kind::kIncomplete,
              seen == 0 ? "" : "the peer closed before the request was whole"};
    if (n > 0 && static_cast<size_t>(n) != seen) {
      seen = static_cast<size_t>(n);
      HeadVerdict verdict = CheckRequestHead(buffer, seen);
      if (verdict.kind != HeadVerdict::Kind::kIncomplete) return verdict;
      if (seen > kMaxHeadBytes)
        return {HeadVerdict::Kind::kRefused, "a request head over its limit"};
      if (seen == capacity && buffer == small) {
        large.resize(kMaxHeadBytes + 1);
        buffer = large.data();
        capacity = large.size();
        continue;  // look again at once, with room for all of it
      }
      nap_ms = 1;
    }
    const long long left = deadline_ms - NowMs();
    if (left <= 0) return {HeadVerdict::Kind::kIncomplete, "the request was not read in time"};
    // Bytes that are waiting keep the descriptor readable, so a head that is not whole yet
    // is looked at again after a nap, and at once when the peer hangs up.
    struct pollfd p = {fd, static_cast<short>(seen == 0 ? POLLIN : POLLRDHUP), 0};
    const long long nap = seen == 0 ? left : (nap_ms < left ? nap_ms : left);
    if (poll(&p, 1, static_cast<int>(nap)) > 0 && seen > 0 &&
        (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0)
      return {HeadVerdict::Kind::kIncomplete, "the peer closed before the request was whole"};
    if (nap_ms < 50) nap_ms *= 2;
  }
}

}  // namespace kova::host
