#!/usr/bin/env bash
# Compares what a built libappbackup.so imports from the platform's libraries and from jsoncpp
# with the reviewed list:
#   check_imports.sh LIBRARY EXPECTED_IMPORTS   (NM: the toolchain's nm; default nm)
# Those are its undefined dynamic symbols that carry no symbol version (the C library and the
# C++ runtime version every symbol they export; the platform and jsoncpp do not), less the
# toolchain's weak hooks. Each is listed demangled, as "jsoncpp NAME" or "platform NAME".
set -euo pipefail
lib=$1
expected=$2

actual=$("${NM:-nm}" -D --undefined-only "$lib" |
  awk 'NF == 2 && $2 !~ /@/ && $2 !~ /^(_ITM_|__gmon_start__$)/ { print $2 }' |
  c++filt | awk '{ print (/^Json::/ ? "jsoncpp" : "platform"), $0 }' | LC_ALL=C sort)
wanted=$(grep -v '^#' "$expected" | sed '/^[[:space:]]*$/d' | LC_ALL=C sort)
if [[ "$actual" != "$wanted" ]]; then
  echo "imported symbols differ (< expected, > built); a new import is a reviewed change:"
  diff <(echo "$wanted") <(echo "$actual") || true
  exit 1
fi
