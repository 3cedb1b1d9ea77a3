// The icon of an application: a built-in image of the web interface, the backup service's
// cached icon, or the generic package icon.
#include <stdint.h>

#include <string>
#include <string_view>

#include <json/json.h>

#include "icon/sanitize_path.h"
#include "icon/send_icon_file.h"
#include "module/handlers.h"
#include "module/json_string.h"
#include "module/param_names.h"
#include "platform/api_request.h"
#include "platform/api_response.h"
#include "platform/backup_service.h"
#include "platform/klib.h"

namespace appbackup {
namespace {

// Both below the web root, /usr/kova/kovaman/webman.
constexpr const char kBuiltInIconPrefix[] =
    "/usr/kova/kovaman/webman/modules/ConfigBackup/images/app_";
constexpr const char kBuiltInIconSuffix[] = ".png";
constexpr const char kFallbackIcon[] =
    "/usr/kova/kovaman/webman/modules/PkgManApp/images/bazarel_72.png";

// The applications whose icons are part of the web interface.
constexpr std::string_view kBuiltInIcons[] = {"MariaDB", "Vistrel", "Gardeon"};

constexpr int32_t kIconMaxAge = 2592000;  // 30 days
constexpr int32_t kFallbackMaxAge = 60;

// A parameter as asString gives it: a string's bytes, a number's or a boolean's text ("2",
// "true"), "" for null. Arrays and objects, on which asString would throw, count as empty.
std::string ParamText(const Json::Value& value) {
  return value.isArray() || value.isObject() ? std::string() : value.asString();
}

bool HasBuiltInIcon(const std::string& name) {
  for (std::string_view listed : kBuiltInIcons) {
    if (name == listed) return true;
  }
  return false;
}

// The application's own icon, when it has one that can be read: the built-in one (listed
// applications, no version), else the backup service's cached one. A NUL would cut a path
// short where it is passed on as a C string: a name or version holding one has no icon of its
// own.
void SendOwnIcon(const std::string& name, const std::string& version) {
  if (HoldsNul(name) || HoldsNul(version)) return;
  std::string path;
  if (version.empty() && HasBuiltInIcon(name)) {
    path.assign(kBuiltInIconPrefix).append(name).append(kBuiltInIconSuffix);
    SendIconFile(path.c_str(), kIconMaxAge, IconOrigin::kWebInterface);
  }
  path = KOVA::Backup::KOVAAppBkpIconTmpPathGet(name, version);
  if (KLIBCFileExist(path.c_str()) != 0)
    SendIconFile(path.c_str(), kIconMaxAge, IconOrigin::kBackupCache);
}

}  // namespace
}  // namespace appbackup

using namespace appbackup;

// KOVA.Backup.App, version 1, method "get_icon".
// Parameters: "app_name" (string), "app_version" (string, may be absent); both lose every
// '/', and a value of ".." becomes empty, before use. Read without the check, a number or a
// boolean is its text.
// Answer: the first readable of the built-in icon (listed applications, no version), the
// backup service's cached icon and the generic icon, sent as the whole response; the process
// then ends. An empty name, or a name or version holding a NUL, gets the generic icon only;
// any name but an empty one turns the response's output off first. When none can be read it
// returns with no answer set.
// Errors: none.
void AppGetIcon_v1(KOVA::APIRequest* request, KOVA::APIResponse* response) {
  std::string name = ParamText(request->GetParam(kParamAppName, Json::Value(Json::stringValue)));
  std::string version =
      ParamText(request->GetParam(kParamAppVersion, Json::Value(Json::stringValue)));
  SanitizePathComponent(name);
  SanitizePathComponent(version);

  // Each SendIconFile that finds its file readable does not return.
  if (!name.empty()) {
    response->SetEnableOutput(false);
    SendOwnIcon(name, version);
  }
  SendIconFile(kFallbackIcon, kFallbackMaxAge, IconOrigin::kWebInterface);
}
