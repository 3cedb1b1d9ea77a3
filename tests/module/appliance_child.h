// Running module code that needs the appliance's fixed paths, or that ends the process, in a
// forked child that sees a temporary appliance root.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace appbackup_test {

// What a child did, as the parent sees it afterwards.
struct ChildRun {
  int exit_status = -1;            // -1 when it did not exit normally (or ran out of time)
  std::string output;              // the download, with its header lines
  std::vector<std::string> trace;  // the stand-in calls, one "CALL ARG..." a line
  std::string returned;            // the body's text, when the body returned
  std::string error;               // why the child could not run the body
};

// The status of a child whose body returned.
constexpr int kBodyReturned = 42;

enum class Privileges { kKeep, kDrop };

// Forks; the child enters `root` (kova::appliance::EnterApplianceRoot), sends downloads with
// header lines and the stand-ins' trace to files of the parent's, optionally drops every
// capability (so that file modes hold even for root), and runs `body`. When the body returns,
// its text is passed back and the child exits with kBodyReturned. A child still running after
// 20 seconds is ended.
ChildRun RunInApplianceRoot(const std::string& root, const std::function<std::string()>& body,
                            Privileges privileges = Privileges::kKeep);

// Inside a body: the descriptor that its downloads go to (ChildRun::output), for a body that
// sends them through a writer of its own (kova::webapi::SetDownloadWriter).
int ChildOutputFd();

}  // namespace appbackup_test
