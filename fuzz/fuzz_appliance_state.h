// The stand-in appliance's state as a fuzz input chooses it, shared by the harnesses.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "appliance/state/appliance_state.h"
#include "fuzz/fuzz_appliance_root.h"

namespace kova::fuzz {

// Bytes the state takes at the head of an input; byte 0 is the harness's own.
constexpr size_t kApplianceBytes = 8;

// Bytes 1-7: which catalogue applications exist (1), which of them are not installed (2) or
// not offered for backup (3); which shares exist and three faults (4); the allocation that
// fails, one more fault, the markers, the icons and the password hash (5); the two service
// checks' results (6, 7), the low bits of 6 also two faults of fills that leave no list.
appliance::State DecodeAppliance(const uint8_t* b, RootSwitches* root);

}  // namespace kova::fuzz
