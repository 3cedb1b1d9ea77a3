// kova-webapi: runs one request of a web-API module, from a command line or as a CGI program.
#include <cstdlib>

#include "host/hosts.h"

int main(int argc, char** argv) {
  if (std::getenv("GATEWAY_INTERFACE") != nullptr) return kova::host::RunCgi();
  return kova::host::RunCommandLine(argc, argv);
}
