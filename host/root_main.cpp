// kova-root DIR -- COMMAND [ARG ...]: runs COMMAND with the appliance root DIR shown at the
// appliance's fixed paths (/usr/kova, /var/packages, /var/cache/kova). COMMAND and every
// process it starts share that view; the rest of the machine is unchanged.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "appliance/rootfs/appliance_root.h"

int main(int argc, char** argv) {
  if (argc < 4 || std::strcmp(argv[2], "--") != 0) {
    std::fprintf(stderr, "usage: kova-root DIR -- COMMAND [ARG ...]\n");
    return 2;
  }
  std::string error;
  if (!kova::appliance::EnterApplianceRoot(argv[1], &error)) {
    std::fprintf(stderr, "kova-root: %s\n", error.c_str());
    return 2;
  }
  execvp(argv[3], argv + 3);
  std::fprintf(stderr, "kova-root: cannot run %s: %s\n", argv[3], std::strerror(errno));
  return 127;
}
