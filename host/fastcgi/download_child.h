// A download's own process: a child forked for one request whose handler ends its process
// (get_icon), from the download process (host/fastcgi/download_process.h) or, when that cannot
// take the request, from the worker that read it. It runs the handler under the handler
// time limit, and the limit on the download's progress once its first byte is written
// (host/web/request_timer.h), and answers on the connection with FastCGI records of its own
// (host/fastcgi/fastcgi_records.h): the download's header lines and bytes, or the host's
// answer when the handler returns, then the end of the request. The handler's exit completes
// the answer, and the process ends with status 0 without the rest of exit's work (the
// destructors of everything it inherited).
#pragma once

#include <initializer_list>
#include <string>

#include "host/core/envelope.h"
#include "host/core/request_parsing.h"
#include "host/fastcgi/loaded_state.h"
#include "host/web/web_limits.h"

namespace kova::host {

// Forked already, from a process that has installed the request timer: answers `request`,
// `request_id` on the connection `fd` and ends the process.
// `late_answer` is what the connection gets when the handler runs past its limit
// (LateAnswerRecords). What can be made before the fork is made there: code and data that a
// child touches first cost it a page fault each.
[[noreturn]] void AnswerDownload(const Loaded& loaded, int fd, unsigned request_id,
                                 ParsedRequest* request, const WebLimits& limits,
                                 const std::string& late_answer);

// Forks the child that answers the download (AnswerDownload), which dies with this process
// (PR_SET_PDEATHSIG), closes `not_for_child` and forgets this process's watch of the
// appliance state; the child is counted (CountDownload). False, logged, when the fork fails:
// the request is then to be answered with BusyAnswer.
bool ForkDownloadChild(Loaded* loaded, int fd, unsigned request_id, ParsedRequest* request,
                       const WebLimits& limits, const std::string& late_answer,
                       std::initializer_list<int> not_for_child);

// The host's 503 to a download that could not be started, to be tried again in a second.
Answer BusyAnswer();

}  // namespace kova::host
