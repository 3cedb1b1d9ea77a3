/*
 * Forks a process for one download and runs the request's handler in it. Bytes that the handler
 * writes go through WriteDownload into one AnswerStream, kept in globals because the writer
 * callback and the exit hook take no context. If the handler returns instead of exiting, its
 * answer is written to the same stream. Both ways finish in EndDownload.
 */
#include "host/fastcgi/download_child.h"

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "appliance/webapi/host_output.h"
#include "host/dispatch/appliance_setup.h"
#include "host/dispatch/dispatcher.h"
#include "host/fastcgi/download_children.h"
#include "host/fastcgi/fastcgi_records.h"
#include "host/log/log_line.h"
#include "host/web/request_timer.h"

namespace kova::host {
namespace {

AnswerStream* g_stream = nullptr;
int g_fd = -1;

bool WriteDownload(const char* data, size_t size) {
  // Told to the timer before the write, since the write may already put bytes on the connection;
  // progress is noted only after one succeeds.
  NoteAnswerBegun();
  if (!g_stream->Write(data, size)) return false;
  NoteAnswerProgress();
  return true;
}

// Also run by exit, first of what exit runs: a handler that ends its process inside the
// download completes its answer here, and the process ends at once.
[[noreturn]] void EndDownload() {
  g_stream->End();
  close(g_fd);
  _exit(0);
}

}  // namespace

void AnswerDownload(const Loaded& loaded, int fd, unsigned request_id, ParsedRequest* request,
                    const WebLimits& limits, const std::string& late_answer) {
  g_stream = new AnswerStream(fd, request_id);  // lives as long as the process
  g_fd = fd;
  kova::webapi::SetDownloadWriter(WriteDownload);
  // exit runs its hooks in reverse order of registration, so registering here, after all that was
  // inherited, puts EndDownload ahead of those.
  std::atexit(EndDownload);
  StartHandlerTimer(limits.handler_seconds, fd, late_answer);
  StartAnotherRequest();
  const Answer answer =
      Dispatch(loaded.module, request->key, std::move(request->params), true).answer;
  StopTimer();
  const std::string head = AnswerHead(answer);
  if (WriteDownload(head.data(), head.size()))
    WriteDownload(answer.body.data(), answer.body.size());
  EndDownload();
}

bool ForkDownloadChild(Loaded* loaded, int fd, unsigned request_id, ParsedRequest* request,
                       const WebLimits& limits, const std::string& late_answer,
                       std::initializer_list<int> not_for_child) {
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // If the parent ended between the fork and prctl, its death signal will not come any more; the
    // changed parent id shows that.
    if (getppid() != parent) _exit(0);
    for (int other : not_for_child) close(other);
    loaded->ForgetWatch();
    AnswerDownload(*loaded, fd, request_id, request, limits, late_answer);
  }
  if (pid < 0) {
    LogHostLine("cannot start a download: " + std::string(std::strerror(errno)));
    return false;
  }
  // A child may end, and be subtracted by the SIGCHLD handler, before this line; the count then
  // passes through -1 and is right again here.
  CountDownload();
  return true;
}

Answer BusyAnswer() {
  Answer busy = HostErrorAnswer(503);
  busy.extra_headers = "Retry-After: 1\r\n";
  return busy;
}

}  // namespace kova::host
