// kova-webapi: runs one request of a web-API module, from a command line, as a CGI program, or as a
// FastCGI responder that answers many.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/fastcgi/allocator_settings.h"
#include "host/hosts.h"

int main(int argc, char** argv) {
  if (std::getenv("GATEWAY_INTERFACE") != nullptr) return kova::host::RunCgi();
  if (argc >= 2 && std::strcmp(argv[1], "--fastcgi") == 0) {
    kova::host::SetAllocatorForRequests();
    return kova::host::RunFastCgi(std::vector<std::string>(argv + 2, argv + argc));
  }
  return kova::host::RunCommandLine(argc, argv);
}
