// Fuzzes the whole path of a CGI request in one process: the host's own reading of the
// environment and the body (ReadCgiInput), its typing of the parameters, the row's check, the
// handler and the envelope (ServeCgiRequest), through the built module loaded as the host
// loads it, on a fuzzed appliance whose icon cache holds hostile entries.
//
// Input: byte 0, bit 0, a command line instead of a CGI request; bytes 1-7 the appliance
// (DecodeAppliance); from byte 8 on, the request as text (DecodeCgiInputText), its body
// written where the host reads it from, or the command line's arguments, one a line, run
// through the command-line host (RunCommandLine) as kova-webapi runs from a shell.
//
// A download would end the process inside the module; here the stand-in download's done hook
// throws instead, so the request ends in the harness, which then closes what the module left
// open for the end of the process (the icon file, the lock) and checks the bytes: exactly one
// icon file of the root with its headers, or the host's 500. Any other answer must be one
// JSON envelope with its CGI header lines. No string list and no descriptor may outlive the
// request.
#include <dirent.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include <json/json.h>

#include "appliance/klib/list_accounting.h"
#include "appliance/state/appliance_state.h"
#include "appliance/webapi/host_output.h"
#include "fuzz/cgi_input_text.h"
#include "fuzz/finding.h"
#include "fuzz/fuzz_appliance_root.h"
#include "fuzz/fuzz_appliance_state.h"
#include "host/web/cgi_input_reader.h"
#include "host/command_line/cli_arguments.h"
#include "host/hosts.h"
#include "host/core/json_text.h"
#include "host/dispatch/module_loader.h"

namespace {

using kova::fuzz::Finding;
using kova::fuzz::Require;

// Thrown by the download's done hook: the request is over, as the process would be.
struct DownloadDone {
  int result;
};

void ThrowDownloadDone(int result) { throw DownloadDone{result}; }

struct Harness {
  kova::fuzz::FuzzApplianceRoot root;
  kova::host::LoadedModule module;
  int body_fd = -1;  // what the host reads the body from
};

Harness& Self() {
  static Harness harness;
  return harness;
}

std::set<int> OpenDescriptors() {
  std::set<int> fds;
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) Finding("cannot list /proc/self/fd");
  const int own = dirfd(dir);
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    const int fd = atoi(entry->d_name);
    if (fd != own) fds.insert(fd);
  }
  closedir(dir);
  return fds;
}

void SetOrUnset(const char* name, const std::string& value, bool set) {
  if (set) {
    setenv(name, value.c_str(), 1);
  } else {
    unsetenv(name);
  }
}

// Hands the request over as a web server does: the environment, and the body on a
// descriptor (one byte more than announced for a body marked as longer).
void HandOver(const kova::host::CgiInput& input) {
  SetOrUnset("REQUEST_METHOD", input.request_method, true);
  SetOrUnset("QUERY_STRING", input.query_string, true);
  SetOrUnset("CONTENT_TYPE", input.content_type, !input.content_type.empty());
  SetOrUnset("CONTENT_LENGTH", input.content_length, input.has_content_length);
  const int fd = Self().body_fd;
  std::string body = input.body;
  if (input.body_overrun) body += 'x';
  if (ftruncate(fd, 0) != 0 || pwrite(fd, body.data(), body.size(), 0) !=
                                   static_cast<ssize_t>(body.size()) ||
      lseek(fd, 0, SEEK_SET) != 0)
    Finding("cannot write the body");
}

void ClearOutput() {
  fflush(stdout);
  if (ftruncate(1, 0) != 0 || lseek(1, 0, SEEK_SET) != 0) Finding("cannot clear the output");
}

std::string Output() {
  fflush(stdout);
  struct stat status;
  if (fstat(1, &status) != 0) Finding("cannot read the output");
  std::string bytes(static_cast<size_t>(status.st_size), '\0');
  if (pread(1, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size()))
    Finding("cannot read the output");
  return bytes;
}

bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

constexpr char kCannotServeHead[] =
    "Status: 500 Internal Server Error\r\nContent-Type: application/json\r\n\r\n";
constexpr char kCannotServe[] = "{\"success\":false,\"error\":{\"code\":500,\"detail\":null}}\n";

// A download: with its header lines (`with_headers`) or the bare bytes.
void CheckDownload(const std::string& sent, int result, bool with_headers) {
  const std::string head = with_headers ? kCannotServeHead : "";
  if (result < 0) {
    Require(sent == head + kCannotServe, "a failed download answered something else than the 500");
    return;
  }
  if (!with_headers) {
    Require(Self().root.IsIconFile(sent),
            "a download sent bytes that are no icon file of the root");
    return;
  }
  const std::string start = "Status: 200 OK\r\nContent-Type: image/jpeg\r\nCache-Control: max-age=";
  Require(StartsWith(sent, start), "a download without its header lines");
  const size_t end = sent.find("\r\n\r\n");
  Require(end != std::string::npos, "a download without the end of its header lines");
  const std::string lines = sent.substr(start.size(), end - start.size());
  const std::string bytes = sent.substr(end + 4);
  Require(lines == "60\r\nContent-Length: " + std::to_string(bytes.size()) ||
              lines == "2592000\r\nContent-Length: " + std::to_string(bytes.size()),
          "a download with other header lines");
  Require(Self().root.IsIconFile(bytes), "a download sent bytes that are no icon file of the root");
}

// One envelope, after its CGI header lines when `with_headers`, that agrees with the status
// line (when there is one) and the exit status: 1 only for the host's 404 and, as a CGI, for
// the requests it refuses (400, 405, 413, 415).
void CheckEnvelope(const std::string& sent, int exit_status, bool with_headers, bool cgi) {
  std::string body = sent;
  std::string status;  // "200 OK", ...; empty without header lines
  if (with_headers) {
    Require(StartsWith(sent, "Status: "), "an answer without its status line");
    const size_t end = sent.find("\r\n\r\n");
    Require(end != std::string::npos, "an answer without the end of its header lines");
    const std::string head = sent.substr(0, end + 2);
    Require(head.find("\r\nContent-Type: application/json\r\n") != std::string::npos,
            "a JSON answer of another type");
    status = head.substr(8, head.find("\r\n") - 8);
    body = sent.substr(end + 4);
  }
  Require(!body.empty() && body.back() == '\n' && body.find('\n') == body.size() - 1,
          "an envelope that is not one line");
  Json::Value envelope;
  Require(kova::host::ParseJsonText(body, &envelope) && envelope.isObject() &&
              envelope["success"].isBool(),
          "an answer that is not an envelope");
  const bool ok = !with_headers || status == "200 OK";
  if (envelope["success"].asBool()) {
    Require(ok && exit_status == 0 && envelope.isMember("data"), "a success of the wrong shape");
    return;
  }
  const Json::Value& error = envelope["error"];
  Require(error.isObject() && error["code"].isInt(), "an error without its code");
  const int code = error["code"].asInt();
  const bool refused = code == 400 || code == 405 || code == 413 || code == 415;
  Require((exit_status == 1) == (code == 404 || (cgi && refused)),
          "exit status 1 for another answer than the 404 or a refusal");
  // The host's own errors carry their status; the module's come with 200.
  if (code == 400 || code == 404 || code == 405 || code == 413 || code == 415 || code == 500) {
    Require(!with_headers || StartsWith(status, std::to_string(code) + " "),
            "a host error under another status");
    Require(error["detail"].isNull(), "a host error with a detail");
  } else {
    Require(ok && exit_status == 0, "a module error under another status");
  }
}

// The arguments of a command line, one a line, and how the host reads them (its own
// ParseArguments); false when they name a file of the machine (--module, --root, --params):
// those are the operator's choice, never a client's, and the harness opens nothing a fuzzer
// names.
bool CommandLine(const uint8_t* data, size_t size, std::vector<std::string>* args,
                 kova::host::CliOptions* options) {
  std::string rest(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> given;
  for (size_t start = 0; start <= rest.size();) {
    size_t end = rest.find('\n', start);
    if (end == std::string::npos) end = rest.size();
    // A program's arguments are C strings: what follows a NUL never reaches it.
    std::string arg = rest.substr(start, end - start);
    given.push_back(arg.substr(0, arg.find('\0')));
    start = end + 1;
  }
  std::string error;
  if (kova::host::ParseArguments(given, options, &error) &&
      (!options->module.empty() || !options->root.empty() || !options->params_file.empty()))
    return false;
  args->push_back("kova-webapi");
  args->insert(args->end(), given.begin(), given.end());
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Harness& self = Self();
  std::string error;
  if (!self.root.Enter(&error)) {
    fprintf(stderr, "request_fuzzer: no appliance root (%s); icons are never found\n",
            error.c_str());
  }
  atexit([] { Self().root.Remove(); });
  // The module of this build, named by the build (KOVA_FUZZ_MODULE).
  if (!kova::host::LoadModule(KOVA_FUZZ_MODULE, &self.module, &error)) {
    fprintf(stderr, "request_fuzzer: %s\n", error.c_str());
    exit(2);
  }
  // The answer goes to standard output, here a file in memory that each run reads back.
  const int out = memfd_create("answer", MFD_CLOEXEC);
  self.body_fd = memfd_create("body", MFD_CLOEXEC);
  if (out < 0 || self.body_fd < 0 || dup2(out, 1) != 1) {
    fprintf(stderr, "request_fuzzer: cannot make the request's files\n");
    exit(2);
  }
  close(out);
  kova::webapi::SetDownloadDoneHook(ThrowDownloadDone);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kova::fuzz::kApplianceBytes) return 0;
  Harness& self = Self();
  kova::fuzz::RootSwitches switches;
  kova::appliance::Reset(kova::fuzz::DecodeAppliance(data, &switches));
  self.root.Apply(switches);
  // Byte 0, bit 0: a command line (one argument a line) through the command-line host, as
  // kova-webapi runs from a shell; else a CGI request.
  const bool command_line = (data[0] & 1) != 0;
  const uint8_t* text = data + kova::fuzz::kApplianceBytes;
  const size_t text_size = size - kova::fuzz::kApplianceBytes;
  std::vector<std::string> args;
  kova::host::CliOptions options;  // as the host reads the command line
  if (command_line) {
    if (!CommandLine(text, text_size, &args, &options)) return 0;
  } else {
    HandOver(kova::fuzz::DecodeCgiInputText(text, text_size));
  }
  ClearOutput();

  const std::set<int> fds_before = OpenDescriptors();
  const int lists_before = kova::klib::LiveLists();
  bool downloaded = false;
  int result = 0;
  int exit_status = -1;
  try {
    if (command_line) {
      std::vector<char*> argv;
      for (std::string& arg : args) argv.push_back(arg.data());
      argv.push_back(nullptr);
      exit_status = kova::host::RunCommandLine(static_cast<int>(args.size()), argv.data());
    } else {
      exit_status = kova::host::ServeCgiRequest(kova::host::ReadCgiInput(self.body_fd), "",
                                                &self.module);
    }
  } catch (const DownloadDone& done) {
    downloaded = true;
    result = done.result;
  }
  const std::string sent = Output();
  const bool with_headers = !command_line || options.include;

  if (downloaded) {
    // What the module leaves open for the end of the process, which here does not come.
    for (int fd : OpenDescriptors())
      if (fds_before.count(fd) == 0) close(fd);
    CheckDownload(sent, result, with_headers);
  } else {
    Require(OpenDescriptors() == fds_before, "a request left a descriptor open");
    if (command_line && exit_status == 2) {
      Require(sent.empty(), "a usage error with an answer");
    } else if (!command_line || !(options.help || options.version)) {
      Require(exit_status == 0 || exit_status == 1, "an exit status other than 0, 1 or 2");
      CheckEnvelope(sent, exit_status, with_headers, !command_line);
    }
  }
  Require(kova::klib::LiveLists() == lists_before, "a request left a string list unfreed");
  return 0;
}
