// Shows an appliance root's files at the appliance's fixed paths, for this process and the
// processes it starts: /usr/kova, /var/packages and /var/cache/kova come from DIR/usr/kova,
// DIR/var/packages and DIR/var/cache/kova, read-only; everything else keeps its place.
#pragma once

#include <string>

namespace kova::appliance {

// Enters a private mount namespace (inside a new user namespace when not root) and lays the
// three trees over the machine's own. The machine's /usr and /var are not changed. A subtree
// missing from `dir` shows as an empty folder. False, with a one-line reason, when the kernel
// refuses the namespace or a mount.
bool EnterApplianceRoot(const std::string& dir, std::string* error);

}  // namespace kova::appliance
