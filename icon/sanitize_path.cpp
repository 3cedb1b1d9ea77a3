#include "icon/sanitize_path.h"

#include <algorithm>

namespace appbackup {

void SanitizePathComponent(std::string& text) {
  // A NUL would end the path early wherever it is passed on as a C string, so it goes with
  // the slashes.
  text.erase(std::remove_if(text.begin(), text.end(),
                            [](char c) { return c == '/' || c == '\0'; }),
             text.end());
  if (text == "..") text.clear();
}

}  // namespace appbackup
