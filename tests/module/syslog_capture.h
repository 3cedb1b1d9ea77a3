// Captures the module's syslog lines: with LOG_PERROR the C library also writes each line to
// standard error, which this captures for the life of the object.
#pragma once

#include <string>
#include <vector>

namespace appbackup_test {

class SyslogCapture {
 public:
  SyslogCapture();
  ~SyslogCapture();
  SyslogCapture(const SyslogCapture&) = delete;
  SyslogCapture& operator=(const SyslogCapture&) = delete;

  // Ends the capture; the lines written since it began, each without the tag and its colon
  // (a line of another shape fails the test and is kept whole).
  std::vector<std::string> Lines();

 private:
  bool capturing_ = true;
};

}  // namespace appbackup_test
