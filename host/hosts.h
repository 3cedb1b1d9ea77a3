// The two ways kova-webapi runs: from a command line, and as a CGI program.
#pragma once

namespace kova::host {

// Returns the exit status (0, 1 or 2; see the usage text).
int RunCommandLine(int argc, char** argv);
int RunCgi();

}  // namespace kova::host
