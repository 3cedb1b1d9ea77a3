// A request whose handler ends its process, handed with its connection from the worker that
// read it to the download process (host/fastcgi/download_process.h). The two ends of one
// SOCK_SEQPACKET socket pair, which the loaded process creates: each message is one request,
// the connection's descriptor travelling with it (SCM_RIGHTS), so that a message and its
// connection arrive together or not at all, whichever worker sent it.
#pragma once

#include <cstddef>
#include <string>

#include "host/core/request_parsing.h"

namespace kova::host {

// A request that does not fit is not handed over (the worker answers it itself).
constexpr size_t kMaxHandoffBytes = 64 * 1024;

struct Handoff {
  unsigned request_id = 0;  // the FastCGI request id the answer's records carry
  CgiInput input;           // the request as the worker read it
};

std::string EncodeHandoff(const Handoff& handoff);
// False for bytes that are not one whole message.
bool DecodeHandoff(const char* data, size_t size, Handoff* out);

// Sends the request with the connection `fd` on `channel` without waiting. False when it was
// not sent (too large, the channel's queue full, nothing at its other end): the worker still
// holds the connection and the request.
bool SendHandoff(int channel, int fd, const Handoff& handoff);

// Waits for one message on `channel` and takes it: the connection's descriptor, with its
// request in `*out`; -1 when none was taken (a signal, the channel's receive timeout). Of the
// processes waiting here, each message wakes one. A message without exactly one descriptor,
// or one that does not decode, is dropped (a descriptor that came with it is closed).
// `*ended` is set once no sender is left.
int ReceiveHandoff(int channel, Handoff* out, bool* ended);

}  // namespace kova::host
