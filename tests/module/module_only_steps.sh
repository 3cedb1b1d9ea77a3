# Sourced by the scripts that build the module alone as an integrator does, after they set
# source, cmake, cxx and toolchain (which may be empty): a temporary folder `work`, removed at
# exit; `status`, 0 until a check fails; `configure`, the module-only configure arguments; and
#   build FOLDER [CMAKE_ARGUMENT...]
# which configures and builds into FOLDER, showing the log only when that fails.
checks=$source/tests/module
work=$(mktemp -d /tmp/kova-module-only-XXXXXX)
trap 'rm -rf "$work"' EXIT
status=0
configure=(-DKOVA_MODULE_ONLY=ON -DCMAKE_CXX_COMPILER="$cxx")
[[ -z $toolchain ]] || configure+=(-DCMAKE_TOOLCHAIN_FILE="$toolchain")

build() {
  local folder=$1
  shift
  if ! "$cmake" -S "$source" -B "$folder" "${configure[@]}" "$@" >"$folder.log" 2>&1 ||
     ! "$cmake" --build "$folder" -j"$(nproc)" >>"$folder.log" 2>&1; then
    cat "$folder.log"
    return 1
  fi
}
