// Writing a whole buffer to a descriptor, for the stand-ins and the tests.
#pragma once

#include <string_view>

namespace kova::appliance {

// Writes every byte of `bytes` to `fd`, over partial writes and interrupted calls; a
// non-blocking descriptor is waited on until it takes more. False when a write fails.
bool WriteAll(int fd, std::string_view bytes);

}  // namespace kova::appliance
