#!/usr/bin/env bash
# Builds the module alone (-DKOVA_MODULE_ONLY=ON) in a temporary folder, as an integrator
# does, both ways of linking, and checks each result:
#   module_only_build.sh SOURCE_DIR CMAKE CXX_COMPILER TOOLCHAIN_FILE PLATFORM_LIBRARY...
# (TOOLCHAIN_FILE may be empty). First with no platform library: only the module is
# configured, and it needs none. Then with KOVA_PLATFORM_LIBRARIES naming the given libraries
# by path: it needs exactly those, and links with every symbol resolved.
set -euo pipefail
source=$1 cmake=$2 cxx=$3 toolchain=$4
shift 4
source "$(dirname "$0")/module_only_steps.sh"

check() {  # check LIBRARY [PLATFORM_LIBRARY...]
  local lib=$1
  "$checks/check_exports.sh" "$lib" "$checks/exported_symbols.txt" || status=1
  "$checks/check_needed.sh" "$@" || status=1
  "$checks/check_imports.sh" "$lib" "$checks/imported_symbols.txt" || status=1
}

build "$work/none"
for kit_part in appliance host tests fuzz bench web; do
  [[ ! -e $work/none/$kit_part ]] || { echo "the module-only build configured $kit_part/"; status=1; }
done
check "$work/none/module/libappbackup.so"

platform=$(IFS=';'; echo "$*")
build "$work/named" -DKOVA_PLATFORM_LIBRARIES="$platform"
check "$work/named/module/libappbackup.so" "$@"
exit $status
