// Where the stand-in host framework writes a download: the host's output descriptor, and
// whether CGI header lines go before the bytes.
#pragma once

namespace kova::webapi {

// Defaults: descriptor 1, no header lines.
void SetDownloadOutput(int fd, bool with_headers);

}  // namespace kova::webapi
