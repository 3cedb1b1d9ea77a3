// An appliance root with icon files whose bytes tell which one was sent.
#pragma once

#include <string>

#include "tests/module/appliance_child.h"

namespace appbackup_test {

constexpr char kBuiltInDir[] = "usr/kova/kovaman/webman/modules/ConfigBackup/images/";
constexpr char kCacheDir[] = "var/cache/kova/backup/icon/";
constexpr char kFallbackFile[] = "usr/kova/kovaman/webman/modules/PkgManApp/images/bazarel_72.png";

// The header lines and bytes of a sent icon.
inline std::string SentIcon(const std::string& bytes, int max_age) {
  return "Status: 200 OK\r\nContent-Type: image/jpeg\r\nCache-Control: max-age=" +
         std::to_string(max_age) + "\r\nContent-Length: " + std::to_string(bytes.size()) +
         "\r\n\r\n" + bytes;
}

}  // namespace appbackup_test
