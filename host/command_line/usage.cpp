#include "host/command_line/usage.h"

namespace kova::host {

// A raw string: line breaks, quotes and backslashes print as typed, and the text begins right
// after the opening parenthesis, so no empty line comes first. A closing parenthesis directly
// followed by a double quote would end it early. It is written with fputs, not as a format, so a
// percent sign needs no doubling. Nothing ties the text to the option table in cli_arguments.cpp;
// a changed option has to be changed in both. The single quotes in the examples are for the shell:
// node='"5"' arrives with only the double quotes, which make the value a JSON string.
const char kUsage[] =
    R"(Usage: kova-webapi [--module FILE] [--root DIR] [--params FILE] [--include]
                   API VERSION METHOD [NAME=VALUE ...]

Loads a web-API module, runs the check function and then the handler of the method
(API, VERSION, METHOD) with the given parameters, and writes the answer on standard output.

  --module FILE   the module to load (a FILE without a slash is the file of that name
                  here; default: the installed module; in a build folder,
                  ../module/libappbackup.so beside this program)
  --root DIR      the appliance to stand in for: DIR/appliance.json holds its state, and
                  DIR/usr/kova, DIR/var/packages, DIR/var/cache/kova are shown at /usr/kova,
                  /var/packages, /var/cache/kova for this process only (default: an
                  appliance with no applications, and the machine's own paths)
  --params FILE   parameters as one JSON object, read from FILE ("-": standard input),
                  taken before the NAME=VALUE pairs; keeps a password off the command line
  --include       write the CGI header lines (Status:, Content-Type:, ...) and an empty line
                  before the body
  --help          this text
  --version       the version of the kit, and of the module it loads by default (read from it)

NAME=VALUE is one parameter. VALUE is JSON when the whole of it is one JSON text, else a
plain string: node=app_root and node='"app_root"' are the string "app_root", node=5 is the
number 5, node='"5"' the string "5", app_list='[{"name":"photo"}]' an array, node= the empty
string. A name given twice: the last stands. A mysql_pwd=... pair is seen by every user in
the process list: give the password with --params - on standard input.

VERSION is a whole number as JSON writes an integer: 1, not 01, +1 or 1.0.

Output: one line {"success":true,"data":RESULT} or
{"success":false,"error":{"code":CODE,"detail":DETAIL}}; for get_icon the file's bytes.
Standard error carries the module's syslog lines and the host's own messages.

Exit status: 0 the module had the request (any answer, a download included);
1 no such API, version or method (the host's error 404); 2 a usage error, a module that
cannot be loaded, an appliance root that cannot be entered, or an invalid appliance state.

Run by a web server as a CGI program (GATEWAY_INTERFACE set), it takes api, version, method
and the parameters from the query string and the POST body, and the appliance state from
$KOVA_APPLIANCE_ROOT/appliance.json.

kova-webapi --fastcgi --socket PATH [--workers N] [--read-timeout S] [--handler-timeout S]
[--write-idle S] is the same as a FastCGI responder listening on PATH, to which the web server
connects: it loads the module and the appliance state once (the state again when the file
changes) and answers requests from N workers forked from it (default: one per online
processor). A request must arrive within S seconds (--read-timeout,
$KOVA_WEBAPI_READ_TIMEOUT; default 10; else 408) and its handler answer within S more
(--handler-timeout, $KOVA_WEBAPI_HANDLER_TIMEOUT; default 30; else 504); the CGI mode keeps
both limits too. A download ends once no byte of it has been taken for S seconds
(--write-idle, $KOVA_WEBAPI_WRITE_IDLE; default 360, the web server's server.max-write-idle).
)";

}  // namespace kova::host
