// Request parameter names, shared by the checks and the handlers that read them again.
#pragma once

namespace appbackup {

constexpr const char kParamAppName[] = "app_name";
constexpr const char kParamAppVersion[] = "app_version";
constexpr const char kParamNode[] = "node";
constexpr const char kParamAppList[] = "app_list";
// Also the id of the password row that the MariaDB node of either tree carries.
constexpr const char kParamMysqlPwd[] = "mysql_pwd";

}  // namespace appbackup
