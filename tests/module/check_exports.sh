#!/usr/bin/env bash
# Compares what a built libappbackup.so exports and links with what the host may rely on:
#   check_exports.sh LIBRARY EXPECTED_SYMBOLS
# (NM and READELF: the tools of the library's toolchain; default nm and readelf).
# The defined dynamic symbols must be exactly those listed (functions as "code"; initialised,
# read-only and zeroed data alike as "data"); and no RPATH or RUNPATH may point anywhere.
# check_needed.sh checks what it links.
set -euo pipefail
lib=$1
expected=$2
status=0

actual=$("${NM:-nm}" -D --defined-only "$lib" | awk '
  NF < 3 { next }
  $2 ~ /^[TtWi]$/ { print "code", $3; next }
  $2 ~ /^[DdRrBbVG]$/ { print "data", $3; next }
  { print "other(" $2 ")", $3 }' | LC_ALL=C sort)
wanted=$(grep -v '^#' "$expected" | sed '/^[[:space:]]*$/d' | LC_ALL=C sort)
if [[ "$actual" != "$wanted" ]]; then
  echo "exported symbols differ (< expected, > built):"
  diff <(echo "$wanted") <(echo "$actual") || true
  status=1
fi

dynamic=$("${READELF:-readelf}" -d "$lib")
if grep -Eq '\((RPATH|RUNPATH)\)' <<<"$dynamic"; then
  echo "the library carries a search path:"
  grep -E '\((RPATH|RUNPATH)\)' <<<"$dynamic"
  status=1
fi
exit $status
