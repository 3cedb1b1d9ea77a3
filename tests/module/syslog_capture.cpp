/*
 * Sends syslog output to standard error, holds it there, and hands it back as lines stripped of
 * their tag; Lines() or the destructor ends the capture, whichever comes first.
 */
#include "tests/module/syslog_capture.h"

#include <sstream>

#include <gtest/gtest.h>

namespace appbackup_test {
namespace {
constexpr char kTag[] = "appbackup-test";
}  // namespace

SyslogCapture::SyslogCapture(int mask) : saved_mask_(setlogmask(mask)) {
  // No LOG_PID among the options: a process id after the tag would break the prefix that Lines()
  // strips.
  openlog(kTag, 0, LOG_USER);
  testing::internal::CaptureStderr();
}

SyslogCapture::~SyslogCapture() {
  // Skipped after Lines(), which has already ended the capture.
  if (capturing_) testing::internal::GetCapturedStderr();
  closelog();
  setlogmask(saved_mask_);
}

std::vector<std::string> SyslogCapture::Lines() {
  std::vector<std::string> lines;
  if (!capturing_) return lines;
  capturing_ = false;
  std::istringstream text(testing::internal::GetCapturedStderr());
  const std::string prefix = std::string(kTag) + ": ";
  for (std::string line; std::getline(text, line);) {
    if (line.rfind(prefix, 0) == 0) {
      lines.push_back(line.substr(prefix.size()));
    } else {
      ADD_FAILURE() << "not a syslog line: " << line;
      lines.push_back(line);
    }
  }
  return lines;
}

}  // namespace appbackup_test
