// Giving the stand-in appliance its state from an appliance root.
#pragma once

#include <string>

namespace kova::host {

// Loads DIR/appliance.json into the state the system-service stand-ins answer from. False,
// with a reason naming the file and the faulty member, when the file is missing or invalid.
bool LoadApplianceState(const std::string& dir, std::string* error);

// Forgets what the stand-ins noted during earlier requests of this process: their counters
// (so that a fault set for the N-th call counts from this request) and the utility library's
// last error. The state itself is left as it is; the stand-ins never write it.
void StartAnotherRequest();

}  // namespace kova::host
