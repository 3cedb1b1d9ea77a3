// The --help text of kova-webapi.
#pragma once

namespace kova::host {

extern const char kUsage[];

}  // namespace kova::host
