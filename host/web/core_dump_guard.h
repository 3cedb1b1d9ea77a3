// The web modes' processes read request bodies, and a mysql_check body carries the database
// password: none of them may leave their memory in a core file when they crash.
#pragma once

namespace kova::host {

// Marks this process, and the processes it forks from now on, not dumpable (PR_SET_DUMPABLE
// 0: no core file, and no other process of the same user may read its memory or trace it)
// and sets its core file limit to 0, which holds also where the machine dumps processes that
// are not dumpable (fs.suid_dumpable 2) to a file. Two system calls, once per process start.
// Their /proc/PID entries then belong to root. False, with errno, when either fails.
bool KeepOutOfCoreFiles();

}  // namespace kova::host
