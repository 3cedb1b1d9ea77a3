// The download processes: small processes beside the workers, as many as the workers,
// forked from the loaded process before any request has run, from which the child of every
// download is forked (host/fastcgi/download_child.h). A download ends its process, so it
// costs a fork; forked from here, that fork copies an address space that holds the module,
// the stand-ins and the appliance state and little else, not a worker's grown by the requests
// it answered, and what the child writes after it is its own few pages, not those of a
// worker that goes on answering. There are several so that forks, which cost most of a
// download, go on side by side as they did in the workers.
//
// A worker that has read such a request hands it over with its connection
// (host/fastcgi/download_handoff.h) and takes its next. One of these processes, waiting for
// it, takes it and forks it a child, which dies with this process (PR_SET_PDEATHSIG) and is
// reaped as it ends (host/fastcgi/download_children.h). The appliance state is watched as in
// the workers, and loaded again before the next fork when it has changed. The loaded process
// keeps its own copy of the receiving end, so that requests handed over while no download
// process waits (all are forking, or being replaced) wait for the next; it replaces one that
// ends or stays stopped. When the loaded process ends, these go on while its workers do, and
// end once none is left to hand them a request.
#pragma once

#include "host/fastcgi/loaded_state.h"
#include "host/web/web_limits.h"

namespace kova::host {

// At most this many downloads at once from one process; past it, requests wait on the
// channel (and a worker whose hand-over finds it full answers the request itself).
constexpr int kMaxDownloadChildren = 256;

// The process's loop, from the receiving end `channel`; never returns.
[[noreturn]] void ServeDownloads(Loaded* loaded, int channel, const WebLimits& limits);

}  // namespace kova::host
