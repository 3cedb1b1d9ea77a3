/*
 * Runs a function in a forked child and gathers what it did from three scratch files: the
 * download, the trace and the returned text. The parent opens them before the fork, so the child
 * writes through inherited descriptors even after it has entered the other root, and the parent
 * reads them back by path once the child has ended. The exit status decides whether the returned
 * text is the body's result or the reason the body never ran.
 */
#include "tests/module/appliance_child.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <stdio.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sstream>

#include <gtest/gtest.h>

#include "appliance/io/write_all.h"
#include "appliance/rootfs/appliance_root.h"
#include "appliance/state/appliance_state.h"
#include "appliance/webapi/host_output.h"
#include "tests/support/temp_dir.h"

namespace appbackup_test {
namespace {

using kova::appliance::WriteAll;

constexpr int kCannotEnter = 97;
constexpr unsigned kChildSeconds = 20;

int g_child_output_fd = -1;

// The zeroed data empties the effective, permitted and inheritable sets. Version 3 of the header
// takes two elements, each with 32 bits of every set, and pid 0 means the caller itself.
bool DropCapabilities() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2] = {};
  return syscall(SYS_capset, &header, data) == 0;
}

}  // namespace

ChildRun RunInApplianceRoot(const std::string& root, const std::function<std::string()>& body,
                            Privileges privileges) {
  ChildRun run;
  kova::testing::TempDir scratch;
  const std::string output_path = scratch.path() + "/output";
  const std::string trace_path = scratch.path() + "/trace";
  const std::string returned_path = scratch.path() + "/returned";
  const int flags = O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC;
  int output_fd = open(output_path.c_str(), flags, 0600);
  int trace_fd = open(trace_path.c_str(), flags, 0600);
  int returned_fd = open(returned_path.c_str(), flags, 0600);
  if (output_fd < 0 || trace_fd < 0 || returned_fd < 0) {
    run.error = "cannot make the child's files";
    return run;
  }

  fflush(nullptr);  // nothing buffered here may be written twice
  pid_t pid = fork();
  if (pid == 0) {
    // The bound on anything that waits: a child that hangs ends with SIGALRM, which fails the
    // test that ran it.
    alarm(kChildSeconds);
    std::string error;
    if (!kova::appliance::EnterApplianceRoot(root, &error)) {
      WriteAll(returned_fd, error);
      _exit(kCannotEnter);
    }
    if (privileges == Privileges::kDrop && !DropCapabilities()) {
      WriteAll(returned_fd, std::string("cannot drop capabilities: ") + std::strerror(errno));
      _exit(kCannotEnter);
    }
    g_child_output_fd = output_fd;
    kova::webapi::SetDownloadOutput(output_fd, true);
    kova::appliance::SetTraceFd(trace_fd);
    WriteAll(returned_fd, body());
    // _exit skips the exit handlers and stdio buffers inherited from the parent, so the child does
    // not run the test program's own ending.
    _exit(kBodyReturned);
  }
  close(output_fd);
  close(trace_fd);
  close(returned_fd);
  if (pid < 0) {
    run.error = std::string("fork: ") + std::strerror(errno);
    return run;
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A child ended by a signal, SIGALRM included, keeps the initial -1.
  if (WIFEXITED(status)) run.exit_status = WEXITSTATUS(status);
  run.output = kova::testing::ReadFile(output_path);
  run.returned = kova::testing::ReadFile(returned_path);
  std::istringstream trace(kova::testing::ReadFile(trace_path));
  for (std::string line; std::getline(trace, line);) run.trace.push_back(line);
  // Here the returned file holds the setup failure, so it moves to error. A body must not exit
  // with 97 itself, or its run would be taken for one that never started.
  if (run.exit_status == kCannotEnter) {
    run.error = run.returned;
    run.returned.clear();
  }
  return run;
}

int ChildOutputFd() { return g_child_output_fd; }

}  // namespace appbackup_test
