#!/usr/bin/env bash
# Builds the module alone (-DKOVA_MODULE_ONLY=ON) against a copy of platform/ in another
# folder, given as KOVA_PLATFORM_INCLUDE_DIR, as an integrator does with the appliance SDK's
# headers:
#   platform_include_build.sh SOURCE_DIR CMAKE CXX_COMPILER TOOLCHAIN_FILE
# (TOOLCHAIN_FILE may be empty). First an unchanged copy: the same module, the reviewed
# exports and imports. Then a copy whose package tool header declares the lock with a
# std::string path: the module must import that declaration, which only the copy holds, and
# not the tree's. Last, a folder without platform/ stops the configure with a message naming it.
set -euo pipefail
source=$1 cmake=$2 cxx=$3 toolchain=$4
source "$(dirname "$0")/module_only_steps.sh"

imports() {  # imports LIBRARY: the platform's lock as the module imports it
  "${NM:-nm}" -D --undefined-only "$1" | awk '{ print $NF }' | c++filt | grep PMSLockFile || true
}

mkdir -p "$work/same" "$work/marked"
cp -R "$source/platform" "$work/same/"
build "$work/same-build" -DKOVA_PLATFORM_INCLUDE_DIR="$work/same"
"$checks/check_exports.sh" "$work/same-build/module/libappbackup.so" \
  "$checks/exported_symbols.txt" || status=1
"$checks/check_imports.sh" "$work/same-build/module/libappbackup.so" \
  "$checks/imported_symbols.txt" || status=1

cp -R "$source/platform" "$work/marked/"
header=$work/marked/platform/package_tool.h
sed -i 's/^int PMSLockFile(const char\* path, bool flag);$/int PMSLockFile(const std::string\& path, bool flag);/' \
  "$header"
sed -i 's/^namespace KOVAPackageTool {$/#include <string>\n\nnamespace KOVAPackageTool {/' "$header"
if ! grep -q 'std::string& path' "$header"; then
  echo "the marker could not be put into the copied package_tool.h"
  exit 1
fi
build "$work/marked-build" -DKOVA_PLATFORM_INCLUDE_DIR="$work/marked"
lock=$(imports "$work/marked-build/module/libappbackup.so")
if [[ $lock != *"PMSLockFile(std::__cxx11::basic_string"* || $lock == *"char const*"* ]]; then
  echo "the module was not built with the copied headers; it imports: ${lock:-no lock}"
  status=1
fi

mkdir -p "$work/empty"
if "$cmake" -S "$source" -B "$work/empty-build" "${configure[@]}" \
     -DKOVA_PLATFORM_INCLUDE_DIR="$work/empty" >"$work/empty.log" 2>&1; then
  echo "a KOVA_PLATFORM_INCLUDE_DIR without platform/ was accepted"
  status=1
# (CMake wraps a message's lines.)
elif [[ $(tr -s ' \n' '  ' <"$work/empty.log") != \
        *"KOVA_PLATFORM_INCLUDE_DIR: $work/empty/platform is not a folder"* ]]; then
  cat "$work/empty.log"
  status=1
fi
exit $status
