# Sourced by the scripts (and by the installed kova-serve, from share/kova/): the commands a
# script needs, each with the Debian package that brings it, checked before the script relies
# on them.
#   need_commands WHO COMMAND:PACKAGE...   one line naming every missing command and its
#                                          package, then exit 2
#   find_command COMMAND                   the command's path, on PATH or in /usr/sbin and /sbin
#   need_presets WHO INSTEAD               CMake 3.25 or newer, which reads the presets, else
#                                          one line saying what to run instead, then exit 2
# Debian puts system programs (lighttpd, debootstrap, chroot) in /usr/sbin and /sbin, which a
# plain user's PATH lacks: they are found there too.

find_command() {
  PATH=$PATH:/usr/sbin:/sbin command -v "$1"
}

need_commands() {
  local who=$1 pair missing=() packages=()
  shift
  for pair in "$@"; do
    find_command "${pair%%:*}" >/dev/null && continue
    missing+=("${pair%%:*} (Debian package ${pair#*:})")
    [[ " ${packages[*]} " == *" ${pair#*:} "* ]] || packages+=("${pair#*:}")
  done
  ((${#missing[@]})) || return 0
  local list
  list=$(printf '%s, ' "${missing[@]}")
  echo "$who: missing ${list%, }: apt-get install ${packages[*]}" >&2
  exit 2
}

need_presets() {
  local who=$1 instead=$2 version
  version=$(cmake --version 2>/dev/null | sed -n '1s/^cmake version \([0-9]*\.[0-9]*\).*/\1/p')
  [[ -n $version ]] || need_commands "$who" cmake:cmake
  local major=${version%%.*} minor=${version#*.}
  ((major > 3 || (major == 3 && minor >= 25))) && return 0
  echo "$who: CMake $version cannot read the presets (CMakePresets.json needs 3.25, Debian 12's): $instead" >&2
  exit 2
}
