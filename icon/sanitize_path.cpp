/*
 * Strips slashes before testing for "..", so "./." also ends up empty.
 */
#include "icon/sanitize_path.h"

#include <algorithm>

namespace appbackup {

void SanitizePathComponent(std::string& text) {
  text.erase(std::remove(text.begin(), text.end(), '/'), text.end());
  if (text == "..") text.clear();
}

}  // namespace appbackup
