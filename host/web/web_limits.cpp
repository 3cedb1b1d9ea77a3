/*
 * Fills one WebLimits in two passes, the environment first and the --fastcgi words second, so that
 * an option overrides a variable. Both passes send their numbers through ReadWhole, which writes
 * its result only once the value is accepted. Each pass stops at the first bad setting with a
 * reason in `*error`, and settings accepted before it stay written.
 */
#include "host/web/web_limits.h"

#include <unistd.h>

#include <cstdlib>

namespace kova::host {
namespace {

bool ReadWhole(const std::string& text, int low, int high, int* out) {
  // At most six digits keep `value` below 1000000, so the int cannot overflow. Leading zeros
  // count: "007" is 7, but "0000007" is refused.
  if (text.empty() || text.size() > 6) return false;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  if (value < low || value > high) return false;
  *out = value;
  return true;
}

bool FromVariable(const char* name, int* out, std::string* error) {
  const char* text = std::getenv(name);
  if (text == nullptr || *text == '\0') return true;
  if (ReadWhole(text, 1, 3600, out)) return true;
  *error = std::string(name) + " must be a whole number of seconds from 1 to 3600";
  return false;
}

}  // namespace

bool LimitsFromEnvironment(WebLimits* limits, std::string* error) {
  return FromVariable("KOVA_WEBAPI_READ_TIMEOUT", &limits->read_seconds, error) &&
         FromVariable("KOVA_WEBAPI_HANDLER_TIMEOUT", &limits->handler_seconds, error) &&
         FromVariable("KOVA_WEBAPI_WRITE_IDLE", &limits->write_idle_seconds, error);
}

bool ParseFastCgiOptions(const std::vector<std::string>& args, WebLimits* limits,
                         std::string* error) {
  // A whole number from `low` to `high` in `value`, or a text as it is in `text`.
  struct Setting {
    const char* name;
    int low, high;
    int* value;
    std::string* text;
  };
  const Setting settings[] = {
      {"--workers",         1, 256,  &limits->workers,            nullptr},
      {"--read-timeout",    1, 3600, &limits->read_seconds,       nullptr},
      {"--handler-timeout", 1, 3600, &limits->handler_seconds,    nullptr},
      {"--write-idle",      1, 3600, &limits->write_idle_seconds, nullptr},
      {"--socket",          0, 0,    nullptr,                     &limits->socket},
  };
  for (size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i], value;
    const size_t equals = name.find('=');
    const bool joined = equals != std::string::npos;
    if (joined) {
      // The cut is at the first '=', so "--socket=/a=b" gives "/a=b". The value is copied before
      // `name` is shortened, which would drop it.
      value = name.substr(equals + 1);
      name.resize(equals);
    }
    const Setting* setting = nullptr;
    for (const Setting& s : settings)
      if (name == s.name) setting = &s;
    if (setting == nullptr) {
      *error = "unknown option " + name + " after --fastcgi";
      return false;
    }
    if (!joined) {
      // Moving `i` on consumes the next word as the value, whatever it looks like, so the loop
      // does not read it again as an option.
      if (++i == args.size()) {
        *error = name + " needs a value";
        return false;
      }
      value = args[i];
    }
    if (setting->text != nullptr) {
      *setting->text = value;
    } else if (!ReadWhole(value, setting->low, setting->high, setting->value)) {
      *error = name + " must be a whole number from " + std::to_string(setting->low) + " to " +
               std::to_string(setting->high);
      return false;
    }
  }
  // This also catches "--socket=", whose empty value passes the loop.
  if (limits->socket.empty()) {
    *error = "--fastcgi needs --socket PATH, the listening socket to open";
    return false;
  }
  return true;
}

int WorkerCount(const WebLimits& limits) {
  if (limits.workers > 0) return limits.workers;
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  // sysconf gives -1 on failure, which ends up here too; a configured 1 has already been returned
  // unchanged.
  if (online < 2) return 2;
  return online > 256 ? 256 : static_cast<int>(online);
}

}  // namespace kova::host
