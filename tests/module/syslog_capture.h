// Captures the module's syslog lines through the host's own syslog entry points
// (host/log/syslog.cpp, linked into the tests as into kova-webapi): each line is written to
// standard error, which this captures for the life of the object, when its priority is in the
// mask given.
#pragma once

#include <syslog.h>

#include <string>
#include <vector>

namespace appbackup_test {

class SyslogCapture {
 public:
  explicit SyslogCapture(int mask = LOG_UPTO(LOG_DEBUG));
  ~SyslogCapture();
  SyslogCapture(const SyslogCapture&) = delete;
  SyslogCapture& operator=(const SyslogCapture&) = delete;

  // Ends the capture; the lines written since it began, each without the tag and its colon
  // (a line of another shape fails the test and is kept whole).
  std::vector<std::string> Lines();

 private:
  bool capturing_ = true;
  int saved_mask_;
};

}  // namespace appbackup_test
