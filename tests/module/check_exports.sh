#!/usr/bin/env bash
# Compares what a built libappbackup.so exports and links with what the host may rely on:
#   check_exports.sh LIBRARY EXPECTED_SYMBOLS
# The defined dynamic symbols must be exactly those listed (functions as "code"; initialised,
# read-only and zeroed data alike as "data"); no RPATH or RUNPATH may point anywhere; and the
# library needs the four appliance libraries but never the stand-ins' state library.
set -euo pipefail
lib=$1
expected=$2
status=0

actual=$(nm -D --defined-only "$lib" | awk '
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

dynamic=$(readelf -d "$lib")
if grep -Eq '\((RPATH|RUNPATH)\)' <<<"$dynamic"; then
  echo "the library carries a search path:"
  grep -E '\((RPATH|RUNPATH)\)' <<<"$dynamic"
  status=1
fi
needed=$(awk '/\(NEEDED\)/ { gsub(/[][]/, "", $NF); print $NF }' <<<"$dynamic")
if grep -qx 'libkovastandin.so' <<<"$needed"; then
  echo "the library needs libkovastandin.so, which no appliance has"
  status=1
fi
for lib_name in libkovawebapi.so libkovaklib.so libkovabackup.so libkovapkgtool.so; do
  if ! grep -qx "$lib_name" <<<"$needed"; then
    echo "the library does not need $lib_name"
    status=1
  fi
done
exit $status
