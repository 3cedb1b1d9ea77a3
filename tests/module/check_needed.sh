#!/usr/bin/env bash
# Checks the NEEDED entries of a built libappbackup.so against how it was configured:
#   check_needed.sh LIBRARY [PLATFORM_LIBRARY ...]   (READELF: the toolchain's; default readelf)
# PLATFORM_LIBRARY is as KOVA_PLATFORM_LIBRARIES gives it: a path (its SONAME counts), a
# soname (libkovabackup.so) or a name (kovabackup: libkovabackup.so or libkovabackup.so.N).
# The library must need each of them once, jsoncpp and the C library, and nothing else but the
# C++ runtime (libstdc++, libgcc_s, libm). No platform library: the module needs none.
set -euo pipefail
lib=$1
shift
status=0

needed=$("${READELF:-readelf}" -d "$lib" | awk '/\(NEEDED\)/ { gsub(/[][]/, "", $NF); print $NF }')
left=$needed
take() {  # removes the first entry matching the extended regex $1 from $left
  local match
  match=$(grep -Em1 "$1" <<<"$left" || true)
  [[ -n $match ]] || return 1
  left=$(grep -vxF "$match" <<<"$left" || true)
}
regex_quote() { sed 's/[][\.*^$+?(){}|/]/\\&/g' <<<"$1"; }

for platform in "$@"; do
  if [[ $platform == */* ]]; then
    soname=$("${READELF:-readelf}" -d "$platform" 2>/dev/null | awk '/\(SONAME\)/ { gsub(/[][]/, "", $NF); print $NF }')
    pattern="^$(regex_quote "${soname:-$(basename "$platform")}")\$"
  elif [[ $platform == lib*.so* ]]; then
    pattern="^$(regex_quote "$platform")\$"
  else
    pattern="^lib$(regex_quote "$platform")\\.so(\\.[0-9.]+)?\$"
  fi
  take "$pattern" || { echo "the library does not need $platform"; status=1; }
done
take '^libjsoncpp\.so(\.[0-9.]+)?$' || { echo "the library does not need jsoncpp"; status=1; }
take '^libc\.so\.[0-9]+$' || { echo "the library does not need the C library"; status=1; }
left=$(grep -Ev '^lib(stdc\+\+|gcc_s|m)\.so\.[0-9]+$' <<<"$left" || true)
if [[ -n $left ]]; then
  echo "the library needs more than was configured:"
  sed 's/^/  /' <<<"$left"
  status=1
fi
if ((status)); then
  echo "NEEDED of $lib:"
  sed 's/^/  /' <<<"$needed"
fi
exit $status
