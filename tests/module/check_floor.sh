#!/usr/bin/env bash
# Checks a built libappbackup.so against the oldest platform it states (platform_floor.txt):
#   check_floor.sh [--glibc-not-enforced=REASON] LIBRARY FLOOR_FILE [NEEDED...]
# Every symbol version the library requires (objdump -p, "Version References": what the
# loader checks before it loads it) must be of a library the floor lists and no newer than
# its floor, and every NEEDED entry (readelf -d) one the floor allows or one given after the
# floor file (the platform libraries a module is linked with). A version above the floor is
# named with the symbols that require it (objdump -T). OBJDUMP and READELF name the toolchain's
# tools (default objdump and readelf), which read a cross build's library too.
# --glibc-not-enforced=REASON: GLIBC versions above the floor are reported, with REASON, and
# do not fail the check; everything else still does.
set -euo pipefail
glibc_reason=
if [[ ${1:-} == --glibc-not-enforced=* ]]; then
  glibc_reason=${1#--glibc-not-enforced=}
  shift
fi
(($# >= 2)) || { echo "usage: check_floor.sh [--glibc-not-enforced=REASON] LIBRARY FLOOR_FILE [NEEDED...]" >&2; exit 2; }
lib=$1 floor=$2
shift 2
objdump=${OBJDUMP:-objdump}
readelf=${READELF:-readelf}
status=0

declare -A newest=()
allowed=("$@")
while read -r kind name value _; do
  case $kind in
    version) newest[$name]=$value ;;
    needed) allowed+=("$name") ;;
    '' | \#*) ;;
    *) echo "$floor: unknown line: $kind $name $value" >&2; exit 2 ;;
  esac
done <"$floor"

# "LIBRARY VERSION" for each version the library requires.
required=$("$objdump" -p "$lib" | awk '
  /^Version References:/ { inside = 1; next }
  inside && /required from/ { from = $3; sub(/:$/, "", from); next }
  inside && $1 ~ /^0x/ && NF == 4 { print from, $4; next }
  inside && NF == 0 && from != "" { exit }')
# "VERSION SYMBOL" for each undefined versioned symbol; older binutils print the version
# bare, newer ones in brackets.
symbols=$("$objdump" -T "$lib" | awk '/\*UND\*/ && NF >= 2 {
  version = $(NF - 1); gsub(/[()]/, "", version)
  if (version ~ /_[0-9]/) print version, $NF }')
users() {  # the demangled symbols that require version $1
  awk -v v="$1" '$1 == v { print $2 }' <<<"$symbols" | c++filt | sort -u | paste -sd ' ' -
}
not_newer() { [[ $(printf '%s\n%s\n' "$1" "$2" | sort -V | head -n1) == "$1" ]]; }

highest=()
while read -r from version; do
  [[ -n $version ]] || continue
  if [[ ! $version =~ ^(.+)_([0-9][0-9.]*)$ ]]; then
    echo "requires $version of $from, a version the floor does not list ($(users "$version"))"
    status=1
    continue
  fi
  name=${BASH_REMATCH[1]} number=${BASH_REMATCH[2]}
  if [[ -z ${newest[$name]:-} ]]; then
    echo "requires $version of $from, a version the floor does not list ($(users "$version"))"
    status=1
  elif ! not_newer "$number" "${newest[$name]}"; then
    line="requires $version of $from, above the floor $name ${newest[$name]}: $(users "$version")"
    if [[ $name == GLIBC && -n $glibc_reason ]]; then
      echo "not enforced: $line ($glibc_reason)"
    else
      echo "$line"
      status=1
    fi
  fi
done <<<"$required"

needed=$("$readelf" -d "$lib" | awk '/\(NEEDED\)/ { gsub(/[][]/, "", $NF); print $NF }')
while read -r entry; do
  [[ -n $entry ]] || continue
  ok=0
  for name in "${allowed[@]}"; do
    [[ $entry == "$name" ]] && ok=1
  done
  ((ok)) || { echo "needs $entry, which the floor does not allow"; status=1; }
done <<<"$needed"

# The highest version of each name, for the record.
for name in $(awk '{ print $2 }' <<<"$required" | sed -E 's/_[0-9][0-9.]*$//' | sort -u); do
  top=$(awk '{ print $2 }' <<<"$required" | grep -E "^${name}_[0-9]" | sed "s/^${name}_//" |
        sort -V | tail -n1)
  [[ -z $top ]] || highest+=("${name}_$top")
done
echo "$(basename "$lib"): highest required ${highest[*]:-none}; NEEDED $(paste -sd ' ' - <<<"$needed")"
((status == 0)) || echo "$lib is above the floor of $floor"
exit $status
