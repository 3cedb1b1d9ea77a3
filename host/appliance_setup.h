// Giving the stand-in appliance its state from an appliance root.
#pragma once

#include <string>

namespace kova::host {

// Loads DIR/appliance.json into the state the system-service stand-ins answer from. False,
// with a reason naming the file and the faulty member, when the file is missing or invalid.
bool LoadApplianceState(const std::string& dir, std::string* error);

}  // namespace kova::host
