/*
 * Fills a sigaction from zero and installs it, replacing the signal's earlier action.
 */
#include "host/web/signal_handler.h"

#include <signal.h>

#include <cstring>

namespace kova::host {

void SetSignalHandler(int signal_number, void (*handler)(int), int flags) {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = handler;
  action.sa_flags = flags;
  // The signal itself is still blocked during its handler, unless `flags` holds SA_NODEFER.
  sigemptyset(&action.sa_mask);
  sigaction(signal_number, &action, nullptr);
}

}  // namespace kova::host
