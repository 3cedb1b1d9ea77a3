#!/usr/bin/env bash
# Configures the module alone (-DKOVA_MODULE_ONLY=ON) with each way jsoncpp may be installed,
# in temporary folders:
#   jsoncpp_discovery.sh SOURCE_DIR CMAKE CXX_COMPILER TOOLCHAIN_FILE JSONCPP_DIR
# (TOOLCHAIN_FILE may be empty; JSONCPP_DIR is the folder of the machine's jsoncppConfig.cmake,
# empty when it has none.)
# - a CMake package that names its target jsoncpp_lib and has no JsonCpp::JsonCpp (jsoncpp
#   1.9.4, as on Debian 11): the machine's own targets file without its namespaced one; builds;
# - no CMake package: its pkg-config file; builds;
# - neither: the configure stops with one line naming jsoncpp, before any source is compiled.
# The machine's own package with JsonCpp::JsonCpp is module.module_only_build's.
set -euo pipefail
source=$1 cmake=$2 cxx=$3 toolchain=$4 jsoncpp_dir=$5
work=$(mktemp -d /tmp/kova-jsoncpp-XXXXXX)
trap 'rm -rf "$work"' EXIT
status=0
configure=(-S "$source" -DKOVA_MODULE_ONLY=ON -DCMAKE_CXX_COMPILER="$cxx")
[[ -z $toolchain ]] || configure+=(-DCMAKE_TOOLCHAIN_FILE="$toolchain")

expect_build() {  # expect_build NAME WAY CMAKE_ARGUMENT...
  local name=$1 way=$2
  shift 2
  if ! "$cmake" "${configure[@]}" -B "$work/$name" "$@" >"$work/$name.log" 2>&1 ||
     ! "$cmake" --build "$work/$name" -j"$(nproc)" >>"$work/$name.log" 2>&1; then
    echo "$name: the module alone does not build:"
    cat "$work/$name.log"
    status=1
  elif ! grep -q -- "^-- jsoncpp .*: $way\$" "$work/$name.log"; then
    echo "$name: jsoncpp was not taken as $way:"
    grep -- '^-- jsoncpp' "$work/$name.log" || echo "  (no jsoncpp line)"
    status=1
  fi
}

if [[ -n $jsoncpp_dir && -f $jsoncpp_dir/jsoncpp-targets.cmake ]]; then
  mkdir "$work/old-package"
  printf 'include("%s/jsoncpp-targets.cmake")\nset(jsoncpp_VERSION 1.9.4)\n' "$jsoncpp_dir" \
    >"$work/old-package/jsoncppConfig.cmake"
  expect_build old-package "jsoncpp_lib of its CMake package" -Djsoncpp_DIR="$work/old-package"
else
  echo "skipped: no jsoncpp CMake package with a targets file here (${jsoncpp_dir:-none})"
fi

expect_build pkg-config "its pkg-config file" -DCMAKE_DISABLE_FIND_PACKAGE_jsoncpp=ON

if "$cmake" "${configure[@]}" -B "$work/none" -DCMAKE_DISABLE_FIND_PACKAGE_jsoncpp=ON \
     -DPKG_CONFIG_EXECUTABLE="$work/no-pkg-config" >"$work/none.log" 2>&1; then
  echo "none: the configure went on without jsoncpp"
  status=1
else
  lines=$(grep -c 'jsoncpp not found' "$work/none.log" || true)
  if [[ $lines != 1 ]] || ! grep -q 'install libjsoncpp-dev' "$work/none.log" ||
     grep -q 'json\.h' "$work/none.log"; then
    echo "none: not one clear line about jsoncpp:"
    cat "$work/none.log"
    status=1
  fi
fi
exit $status
