#include "host/fastcgi/download_process.h"

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "host/core/envelope.h"
#include "host/fastcgi/download_child.h"
#include "host/fastcgi/download_children.h"
#include "host/fastcgi/download_handoff.h"
#include "host/fastcgi/fastcgi_records.h"
#include "host/web/request_timer.h"
#include "host/web/web_request.h"

namespace kova::host {
namespace {

// The host's own answer, in place of the download.
void AnswerAsHost(int fd, unsigned request_id, const Answer& answer) {
  const std::string head = AnswerHead(answer);
  AnswerStream stream(fd, request_id);
  if (stream.Write(head.data(), head.size()) &&
      stream.Write(answer.body.data(), answer.body.size()))
    stream.End();
}

}  // namespace

void ServeDownloads(Loaded* loaded, int channel, const WebLimits& limits) {
  ReapDownloadsAsTheyEnd();
  InstallRequestTimer();  // for the children, which inherit it
  loaded->WatchState();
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
    Answer refusal;
    if (!TakeWebRequest(handoff.input, &request, &refusal)) {
      AnswerAsHost(fd, handoff.request_id, refusal);
      close(fd);
      continue;
    }
    const std::string& late_answer = LateAnswerRecords(handoff.request_id);
    loaded->RefreshState();
    if (!ForkDownloadChild(loaded, fd, handoff.request_id, &request, limits, late_answer,
                           {channel}))
      AnswerAsHost(fd, handoff.request_id, BusyAnswer());
    close(fd);
  }
  WaitForDownloads(0);
  std::exit(0);
}

}  // namespace kova::host
