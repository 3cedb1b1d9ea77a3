/*
 * Packs a parsed request into one message and passes it, with its connection's descriptor, between
 * processes over a socket pair. The sender encodes and attaches the descriptor as control data;
 * the receiver collects the descriptors, checks that nothing was cut off and decodes. Encoder and
 * decoder must list the same five texts in the same order, since the message carries no field
 * names.
 */
#include "host/fastcgi/download_handoff.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace kova::host {
namespace {

// After the request id and the flags, each text as a 4-byte length and its bytes.
enum Flag : unsigned char { kHasContentLength = 1, kBodyOverrun = 2, kLate = 4 };

// Most significant byte first: 300 becomes 0, 0, 1, 44.
void PutLength(std::string* out, size_t n) {
  for (int shift = 24; shift >= 0; shift -= 8) out->push_back(static_cast<char>((n >> shift) & 0xff));
}

}  // namespace

std::string EncodeHandoff(const Handoff& handoff) {
  const CgiInput& in = handoff.input;
  std::string out;
  // The request id takes two bytes, high byte first, so it must be at most 65535.
  out.push_back(static_cast<char>((handoff.request_id >> 8) & 0xff));
  out.push_back(static_cast<char>(handoff.request_id & 0xff));
  out.push_back(static_cast<char>((in.has_content_length ? kHasContentLength : 0) |
                                  (in.body_overrun ? kBodyOverrun : 0) | (in.late ? kLate : 0)));
  for (const std::string* text : {&in.request_method, &in.query_string, &in.content_type,
                                  &in.content_length, &in.body}) {
    PutLength(&out, text->size());
    out += *text;
  }
  return out;
}

bool DecodeHandoff(const char* data, size_t size, Handoff* out) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(data);
  if (size < 3) return false;
  Handoff handoff;
  handoff.request_id = (bytes[0] << 8) | bytes[1];
  const unsigned flags = bytes[2];
  // An unknown flag bit means that the message was not made by this encoder's layout, so it is
  // refused.
  if ((flags & ~(kHasContentLength | kBodyOverrun | kLate)) != 0) return false;
  CgiInput& in = handoff.input;
  in.has_content_length = (flags & kHasContentLength) != 0;
  in.body_overrun = (flags & kBodyOverrun) != 0;
  in.late = (flags & kLate) != 0;
  size_t at = 3;
  for (std::string* text : {&in.request_method, &in.query_string, &in.content_type,
                            &in.content_length, &in.body}) {
    // `at` never passes `size`, so the subtraction can't wrap; comparing what is left, not at +
    // length, also avoids an overflow with a huge length.
    if (size - at < 4) return false;
    const size_t length = (static_cast<size_t>(bytes[at]) << 24) | (bytes[at + 1] << 16) |
                          (bytes[at + 2] << 8) | bytes[at + 3];
    at += 4;
    if (size - at < length) return false;
    text->assign(data + at, length);
    at += length;
  }
  // Bytes left over are refused too. `*out` is written only after this last test, so a failed
  // decode leaves it as it was.
  if (at != size) return false;
  *out = std::move(handoff);
  return true;
}

bool SendHandoff(int channel, int fd, const Handoff& handoff) {
  const std::string message = EncodeHandoff(handoff);
  // Checked before sending, because the receiver's buffer is sized for this limit.
  if (channel < 0 || message.size() > kMaxHandoffBytes) return false;
  struct iovec piece = {const_cast<char*>(message.data()), message.size()};
  alignas(struct cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  struct msghdr header = {};
  header.msg_iov = &piece;
  header.msg_iovlen = 1;
  header.msg_control = control;
  header.msg_controllen = sizeof control;
  struct cmsghdr* rights = CMSG_FIRSTHDR(&header);
  rights->cmsg_level = SOL_SOCKET;
  rights->cmsg_type = SCM_RIGHTS;
  rights->cmsg_len = CMSG_LEN(sizeof(int));
  std::memcpy(CMSG_DATA(rights), &fd, sizeof fd);
  ssize_t sent;
  // A full queue fails at once with EAGAIN instead of blocking the worker, and a closed other end
  // gives an error rather than SIGPIPE. The receiver gets its own duplicate of the descriptor, so
  // the caller must still close `fd`.
  do sent = sendmsg(channel, &header, MSG_DONTWAIT | MSG_NOSIGNAL);
  while (sent < 0 && errno == EINTR);
  return sent == static_cast<ssize_t>(message.size());
}

int ReceiveHandoff(int channel, Handoff* out, bool* ended) {
  // Static, so the buffer is allocated once and reused by each call; two threads must not receive
  // at the same time.
  static std::vector<char> message(kMaxHandoffBytes + 1);
  // Room for a few descriptors: any beyond the one expected are closed, not left open.
  alignas(struct cmsghdr) char control[CMSG_SPACE(4 * sizeof(int))];
  struct iovec piece = {message.data(), message.size()};
  struct msghdr header = {};
  header.msg_iov = &piece;
  header.msg_iovlen = 1;
  header.msg_control = control;
  header.msg_controllen = sizeof control;
  const ssize_t got = recvmsg(channel, &header, MSG_CMSG_CLOEXEC);
  // A message from EncodeHandoff has at least 23 bytes (3, and 5 lengths of 4), so zero bytes
  // can't be an empty request and mean that the senders are gone.
  if (got == 0) *ended = true;
  if (got <= 0) return -1;
  std::vector<int> fds;
  for (struct cmsghdr* c = CMSG_FIRSTHDR(&header); c != nullptr; c = CMSG_NXTHDR(&header, c)) {
    if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
    // The length includes the control header: with two descriptors, 8 bytes remain after
    // CMSG_LEN(0), which makes 2.
    const size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
    for (size_t i = 0; i < count; ++i) {
      int fd;
      std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof fd);
      fds.push_back(fd);
    }
  }
  // Descriptors are gathered before this test, so that those of a truncated message can be closed
  // as well.
  const bool whole = (header.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) == 0;
  // On success the caller owns the descriptor and must close it.
  if (whole && fds.size() == 1 && DecodeHandoff(message.data(), static_cast<size_t>(got), out))
    return fds[0];
  for (int fd : fds) close(fd);
  return -1;
}

}  // namespace kova::host
