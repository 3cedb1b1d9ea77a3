// Where the stand-in host framework writes a download: the host's output descriptor, and
// whether CGI header lines go before the bytes.
#pragma once

#include <cstddef>

namespace kova::webapi {

// Defaults: descriptor 1, no header lines.
void SetDownloadOutput(int fd, bool with_headers);

// When set, every Output calls it last, with Output's result, once all it writes is written.
// A module ends the process after a download; a fuzzer that runs the handlers in its own
// process sets a hook that throws, to end the request there instead and see the rest.
using DownloadDoneHook = void (*)(int result);
void SetDownloadDoneHook(DownloadDoneHook hook);

// A host that does not answer on a descriptor (a FastCGI responder) hands the download a
// function that sends bytes, in place of the descriptor; null goes back to the descriptor.
// The function returns false when the bytes could not be sent.
using DownloadWriter = bool (*)(const char* data, size_t size);
void SetDownloadWriter(DownloadWriter writer);

}  // namespace kova::webapi
