#include "host/appliance_setup.h"

#include "appliance/klib/last_error.h"
#include "appliance/state/appliance_state.h"

namespace kova::host {

bool LoadApplianceState(const std::string& dir, std::string* error) {
  kova::appliance::State state;
  if (!kova::appliance::LoadStateFile(dir + "/appliance.json", &state, error)) return false;
  kova::appliance::Reset(std::move(state));
  return true;
}

void StartAnotherRequest() {
  kova::appliance::Calls() = kova::appliance::Counters();
  kova::klib::SetLastError(0, "", 0);
}

}  // namespace kova::host
