#include <syslog.h>

#include <cstdio>
#include <string>

#include "appliance/io/read_file.h"
#include "appliance/rootfs/appliance_root.h"
#include "host/dispatch/appliance_setup.h"
#include "host/command_line/cli_arguments.h"
#include "host/dispatch/dispatcher.h"
#include "host/hosts.h"
#include "host/command_line/usage.h"
#include "host/log/log_line.h"

namespace kova::host {
namespace {

int Fail(const std::string& message) {
  LogHostLine(message);
  return 2;
}

// The version string that the module at its default place carries ("libappbackup.so version
// 1.0", see module/module_version.cpp) and that place, or where none was found.
std::string DefaultModuleVersion() {
  const std::string path = DefaultModulePath();
  std::string bytes;
  if (!kova::appliance::ReadWholeFile(path, kova::appliance::FileKind::kRegularOnly, &bytes).ok()) {
    std::string places;
    for (const std::string& place : DefaultModulePlaces())
      places += (places.empty() ? "" : ", ") + place;
    return "libappbackup.so: none in its places (" + places + ")";
  }
  const std::string prefix = "libappbackup.so version ";
  const size_t at = bytes.find(prefix);
  const size_t end = at == std::string::npos ? at : bytes.find('\0', at);
  if (end == std::string::npos || end - at > prefix.size() + 32)
    return "libappbackup.so: no version string in " + path;
  return bytes.substr(at, end - at) + " (" + path + ")";
}

}  // namespace

int RunCommandLine(int argc, char** argv) {
  CliOptions options;
  std::string error;
  if (!ParseArguments(std::vector<std::string>(argv + 1, argv + argc), &options, &error))
    return Fail(error + " (see --help)");
  if (options.help) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (options.version) {
    std::printf("kova-webapi %s\n%s\n", KOVA_VERSION, DefaultModuleVersion().c_str());
    return 0;
  }
  Json::Value params;
  if (!BuildParams(options, &params, &error)) return Fail(error);
  for (const FormPair& pair : options.pairs) {
    // Answered as usual; only the way it came is warned about.
    if (pair.name == "mysql_pwd")
      LogHostLine("warning: mysql_pwd on the command line can be read by every user of this "
                  "machine in the process list; give it on standard input with --params - "
                  "instead");
  }

  openlog("kova-webapi", LOG_PERROR, LOG_USER);
  // Found before the appliance root is entered: inside its mount namespace, this program's own
  // path can read as unreachable when the machine's root is itself a chroot.
  // A name without a slash is that file here, as a command line means it, not a search of the
  // library path.
  std::string path = options.module.empty() ? DefaultModulePath() : options.module;
  if (path.find('/') == std::string::npos) path = "./" + path;
  if (!options.root.empty()) {
    if (!LoadApplianceState(options.root, &error)) return Fail(error);
    if (!kova::appliance::EnterApplianceRoot(options.root, &error)) return Fail(error);
  }
  LoadedModule module;
  if (!LoadModule(path, &module, &error)) return Fail(error);

  Dispatched done = Dispatch(module, options.key, std::move(params), options.include);
  if (!WriteAnswer(done.answer, options.include)) return Fail("cannot write the answer");
  return done.exit_status;
}

}  // namespace kova::host
