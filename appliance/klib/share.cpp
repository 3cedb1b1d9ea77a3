#include <string_view>

#include "appliance/klib/last_error.h"
#include "appliance/state/appliance_state.h"
#include "platform/klib.h"

extern "C" {

// A share named in faults.share_test fails the test; one not in the state's shares clears the
// caller's flag; one that exists leaves the flag as the caller set it.
int KLIBShareIsExist(const char* share, int* exists) {
  using namespace kova;
  ++appliance::Calls().share_tests;
  if (appliance::Tracing()) appliance::Trace("KLIBShareIsExist", share != nullptr ? share : "");
  if (share == nullptr || exists == nullptr) {
    klib::SetLastError(klib::kErrBadParameter, "share.c", 57);
    return -1;
  }
  const appliance::State& state = appliance::Peek();
  const std::string_view name(share);
  // find, not count: a name is there once, and count walks the range of equal names.
  if (state.faults.share_test.find(name) != state.faults.share_test.end()) {
    klib::SetLastError(klib::kErrShareTest, "share.c", 63);
    return -1;
  }
  if (!appliance::ShareExists(name)) *exists = 0;
  return 0;
}

}  // extern "C"
