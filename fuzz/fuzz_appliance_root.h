// A throw-away appliance root for fuzzing: icon files of every kind, decoy files beside them
// that must never be sent, and the two package markers, shown at the fixed paths.
#pragma once

#include <string>
#include <vector>

namespace kova::fuzz {

// What an input may switch on or off in the root between two runs.
struct RootSwitches {
  bool icons = true;            // every icon file (built-in, cached, fallback) is there
  bool fallback_icon = true;    // the generic package icon is there
  bool mariadb_enabled = false; // /var/packages/MariaDB/enabled
  bool gardeon_enabled = false; // /var/packages/Gardeon/enabled
};

class FuzzApplianceRoot {
 public:
  // Makes the folder and enters it (a private mount namespace for this process and its
  // children). False, with a reason, when the kernel refuses; the root is then not shown.
  bool Enter(std::string* error);
  // Removes the folder; for the end of the run.
  void Remove();

  // Brings the root to `wanted`, touching only what differs from the current switches.
  void Apply(const RootSwitches& wanted);

  // True when `bytes` are exactly the contents of one of the root's icon files.
  bool IsIconFile(const std::string& bytes) const;

 private:
  void SetPresent(const std::string& relative, bool present);

  std::string dir_;
  RootSwitches current_;
  std::vector<std::string> icon_contents_;
};

}  // namespace kova::fuzz
