#include "host/fastcgi/download_process.h"

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/core/envelope.h"
#include "host/fastcgi/download_child.h"
#include "host/fastcgi/download_children.h"
#include "host/fastcgi/download_handoff.h"
#include "host/fastcgi/fastcgi_records.h"
#include "host/log/log_line.h"
#include "host/web/request_timer.h"

namespace kova::host {
namespace {

// The host's own answer, in place of the download.
void AnswerAsHost(int fd, unsigned request_id, const Answer& answer) {
  const std::string bytes = AnswerBytes(answer, true);
  AnswerStream stream(fd, request_id);
  if (stream.Write(bytes.data(), bytes.size())) stream.End();
}

}  // namespace

void ServeDownloads(Loaded* loaded, int channel, const WebLimits& limits) {
  ReapDownloadsAsTheyEnd();
  InstallRequestTimer();  // for the children, which inherit it
  loaded->WatchState();
  const pid_t self = getpid();
  for (;;) {
    LogEndedDownloads();
    WaitForDownloads(kMaxDownloadChildren - 1);
    Handoff handoff;
    bool ended = false;
    const int fd = ReceiveHandoff(channel, &handoff, &ended);
    if (ended) break;
    if (fd < 0) continue;  // a signal, or a while without a request
    // Parsed here, where the code that parses is mapped already, not in the child, for which
    // it would be a fault a page. The worker has parsed it already, so it parses.
    ParsedRequest request;
    HttpError refused;
    if (!ParseCgiRequest(handoff.input, &request, &refused)) {
      AnswerAsHost(fd, handoff.request_id, HostErrorAnswer(refused.status));
      close(fd);
      continue;
    }
    const std::string& late_answer = LateAnswerRecords(handoff.request_id);
    loaded->RefreshState();
    const pid_t pid = fork();
    if (pid == 0) {
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      if (getppid() != self) _exit(0);
      close(channel);
      loaded->ForgetWatch();
      AnswerDownload(*loaded, fd, handoff.request_id, &request, limits, late_answer);
    }
    if (pid < 0) {
      LogHostLine("cannot start a download: " + std::string(std::strerror(errno)));
      Answer busy = HostErrorAnswer(503);
      busy.extra_headers = "Retry-After: 1\r\n";
      AnswerAsHost(fd, handoff.request_id, busy);
    } else {
      CountDownload();
    }
    close(fd);
  }
  WaitForDownloads(0);
  std::exit(0);
}

}  // namespace kova::host
