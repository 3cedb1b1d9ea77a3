#include "host/fastcgi/download_child.h"

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <utility>

#include "appliance/webapi/host_output.h"
#include "host/dispatch/appliance_setup.h"
#include "host/dispatch/dispatcher.h"
#include "host/fastcgi/fastcgi_records.h"
#include "host/web/request_timer.h"

namespace kova::host {
namespace {

AnswerStream* g_stream = nullptr;
int g_fd = -1;

bool WriteDownload(const char* data, size_t size) {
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
  std::atexit(EndDownload);
  StartHandlerTimer(limits.handler_seconds, fd, late_answer);
  StartAnotherRequest();
  const Answer answer =
      Dispatch(loaded.module, request->key, std::move(request->params), true).answer;
  StopTimer();
  const std::string bytes = AnswerBytes(answer, true);
  WriteDownload(bytes.data(), bytes.size());
  EndDownload();
}

}  // namespace kova::host
