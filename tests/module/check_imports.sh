#!/usr/bin/env bash
# Compares what a built libappbackup.so imports from the platform's libraries and from jsoncpp
# with the reviewed list:
#   check_imports.sh LIBRARY EXPECTED_IMPORTS   (NM: the toolchain's nm; default nm)
# Those are its undefined dynamic symbols that carry no symbol version (the C library and the
# C++ runtime version every symbol they export; the platform and jsoncpp do not), less the
# toolchain's weak hooks. Each is listed demangled, as "jsoncpp NAME" or "platform NAME"; a line
# that starts with a soname and a colon ("libjsoncpp.so.24: jsoncpp NAME") is expected only of a
# library that needs that soname (READELF: the toolchain's readelf; default readelf), for what
# one version's inline header code calls.
set -euo pipefail
lib=$1
expected=$2

actual=$("${NM:-nm}" -D --undefined-only "$lib" |
  awk 'NF == 2 && $2 !~ /@/ && $2 !~ /^(_ITM_|__gmon_start__$)/ { print $2 }' |
  c++filt | awk '{ print (/^Json::/ ? "jsoncpp" : "platform"), $0 }' | LC_ALL=C sort)
needed=$("${READELF:-readelf}" -d "$lib" | awk '/\(NEEDED\)/ { gsub(/[][]/, "", $NF); print $NF }')
wanted=$(grep -v '^#' "$expected" | sed '/^[[:space:]]*$/d' |
  awk -v needed="$needed" '
    BEGIN { n = split(needed, list, "\n"); for (i = 1; i <= n; i++) have[list[i]] = 1 }
    $1 ~ /:$/ { soname = substr($1, 1, length($1) - 1); if (!(soname in have)) next
                sub(/^[^ ]+ /, "") }
    { print }' | LC_ALL=C sort)
if [[ "$actual" != "$wanted" ]]; then
  echo "imported symbols differ (< expected, > built); a new import is a reviewed change:"
  diff <(echo "$wanted") <(echo "$actual") || true
  exit 1
fi
