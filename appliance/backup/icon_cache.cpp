#include <string>

#include "appliance/state/appliance_state.h"
#include "platform/backup_service.h"

namespace KOVA {
namespace Backup {

// The path is made from the two strings as they come, as the service does; the caller decides
// what it lets through.
std::string KOVAAppBkpIconTmpPathGet(const std::string& name, const std::string& version) {
  ++kova::appliance::Calls().icon_path_requests;
  kova::appliance::Trace("KOVAAppBkpIconTmpPathGet", name, version);
  return "/var/cache/kova/backup/icon/" + name + "/" + (version.empty() ? "default" : version) +
         ".png";
}

}  // namespace Backup
}  // namespace KOVA
