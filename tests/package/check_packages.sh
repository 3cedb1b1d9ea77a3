#!/usr/bin/env bash
# Makes the packages of a build folder with cpack into a temporary folder and checks them:
#   check_packages.sh CPACK BUILD_DIR VERSION ARCH DEB_ARCH BUILD_TYPE SOURCE_DIR [EMULATOR...]
# - appbackup-unreleased-VERSION-ARCH-BUILD_TYPE.tar.gz holds libappbackup.so alone, which needs
#   none of the stand-ins (NEEDED) and carries the version; no tarball is named as a release's
#   (appbackup-module-*, scripts/release's alone);
# - appbackup-kit_VERSION_DEB_ARCH.deb (when dpkg-deb is there) declares its dependencies and,
#   unpacked into an empty folder, holds the persistent mode's systemd unit (Restart=always,
#   its programs where the package puts them) and the lighttpd configuration that connects to
#   the unit's socket (which lighttpd, when it is there, accepts), and runs: its kova-webapi,
#   with its own module and example
#   appliance, answers a backup list exactly as the build's host does on the source tree's
#   example appliance (run through EMULATOR when given, for another processor), its kova-serve
#   --help names kova-serve; and, on this
#   machine's processor, its kova-serve serves the same answer through lighttpd in each web
#   mode, with the preview page and its example backups.
set -euo pipefail
cpack=$1 build=$2 version=$3 arch=$4 deb_arch=$5 build_type=$6 source=$7
shift 7
emulator=("$@")
work=$(mktemp -d /tmp/kova-package-test-XXXXXX)
server=
stop_server() {
  if [[ -n $server ]]; then
    kill -TERM "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
  fi
  server=
}
trap 'stop_server; rm -rf "$work"' EXIT
status=0
fail() { echo "$*"; status=1; }

"$cpack" --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; exit 1; }

released=$(cd "$work/out" && ls appbackup-module-* 2>/dev/null || true)
[[ -z $released ]] || fail "cpack makes a file named as a release's: $released"
tarball=$work/out/appbackup-unreleased-$version-$arch-$build_type.tar.gz
if [[ ! -f $tarball ]]; then
  fail "no $(basename "$tarball") among: $(ls "$work/out")"
else
  files=$(tar -tzf "$tarball" | grep -v '/$')
  [[ $(wc -l <<<"$files") == 1 && $files == */libappbackup.so ]] ||
    fail "the module's tarball holds more or other than libappbackup.so:" $files
  mkdir "$work/module"
  tar -xzf "$tarball" -C "$work/module"
  module=$work/module/$(grep 'libappbackup.so$' <<<"$files" | head -n1)
  stand_ins=$(readelf -d "$module" | grep -Eo '\[libkova(webapi|klib|backup|pkgtool|standin)\.so[^]]*\]' || true)
  [[ -z $stand_ins ]] || fail "the module in the tarball needs the kit's stand-ins:" $stand_ins
  grep -aq "libappbackup.so version $version" "$module" || fail "the module does not carry version $version"
fi

if command -v dpkg-deb >/dev/null; then
  # lighttpd, where it is there (in /usr/sbin, which a plain user's PATH lacks).
  . "$source/scripts/needed-commands.sh"
  lighttpd=$(find_command lighttpd || true)
  deb=$work/out/appbackup-kit_${version}_$deb_arch.deb
  if [[ ! -f $deb ]]; then
    fail "no $(basename "$deb") among: $(ls "$work/out")"
  else
    depends=$(dpkg-deb -f "$deb" Depends)
    for package in libjsoncpp libstdc++6 libc6 lighttpd lighttpd-modules-lua; do
      grep -q "$package" <<<"$depends" || fail "the kit's package does not depend on $package: $depends"
    done
    dpkg-deb -x "$deb" "$work/kit"
    for file in bin/kova-webapi bin/kova-root bin/kova-serve lib/kova/libkovawebapi.so \
                share/kova/lighttpd.conf.in share/kova/lighttpd-retry-after.lua share/kova/web/index.html \
                share/kova/examples/appliance/appliance.json share/kova/web/backups/index.json \
                share/kova/lighttpd-kova-webapi.conf lib/systemd/system/kova-webapi.service; do
      [[ -e $work/kit/usr/$file ]] || fail "the kit's package lacks /usr/$file"
    done
    unit=$work/kit/usr/lib/systemd/system/kova-webapi.service
    if [[ -f $unit ]]; then
      grep -qx 'Restart=always' "$unit" || fail "the unit does not restart its backend: $(cat "$unit")"
      socket=$(sed -n 's/^ExecStart=.* --socket \([^ ]*\).*/\1/p' "$unit")
      for program in $(sed -n 's/^ExecStart=//p' "$unit" | grep -o '/usr/bin/[a-z-]*'); do
        [[ -x $work/kit$program ]] || fail "the unit's $program is not in the package"
      done
      grep -q "\"socket\" *=> \"$socket\"" "$work/kit/usr/share/kova/lighttpd-kova-webapi.conf" ||
        fail "the lighttpd configuration does not connect to the unit's socket ${socket:-(none)}"
      if [[ -n $lighttpd ]]; then
        printf 'server.document-root = "%s"\nserver.port = 1\ninclude "%s"\n' "$work" \
          "$work/kit/usr/share/kova/lighttpd-kova-webapi.conf" >"$work/connect.conf"
        "$lighttpd" -tt -f "$work/connect.conf" >"$work/connect.log" 2>&1 ||
          fail "lighttpd refuses the kit's configuration: $(cat "$work/connect.log")"
      fi
    fi
    installed=$("${emulator[@]}" "$work/kit/usr/bin/kova-webapi" --root \
                "$work/kit/usr/share/kova/examples/appliance" KOVA.Backup.App.Backup 1 list \
                node=app_root 2>"$work/installed.err") ||
      fail "the unpacked kova-webapi failed: $(cat "$work/installed.err")"
    built=$("${emulator[@]}" "$build/host/kova-webapi" --root "$source/examples/appliance" \
            KOVA.Backup.App.Backup 1 list node=app_root 2>/dev/null)
    [[ $installed == "$built" ]] ||
      fail "the unpacked kit answers otherwise than the build:" "$installed" "$built"
    [[ $installed == '{"success":true,"data":['* ]] || fail "unexpected answer: $installed"
    help=$("$work/kit/usr/bin/kova-serve" --help) || fail "kova-serve --help failed"
    [[ $help == "usage: kova-serve "* ]] || fail "kova-serve --help does not name itself: $help"
    if ((${#emulator[@]} == 0)) && [[ -n $lighttpd ]]; then
      for mode in fastcgi cgi; do
        port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
        "$work/kit/usr/bin/kova-serve" --port "$port" --mode "$mode" >"$work/serve.log" 2>&1 &
        server=$!
        # Until it serves or ends: a busy machine's disk can hold its start for seconds.
        for _ in $(seq 600); do
          grep -q '^serving ' "$work/serve.log" && break
          kill -0 "$server" 2>/dev/null || break
          sleep 0.1
        done
        served=$(curl -s --max-time 10 "http://127.0.0.1:$port/cgi-bin/kova-webapi?api=KOVA.Backup.App.Backup&version=1&method=list&node=app_root" || true)
        page=$(for path in / /backups/index.json; do
                 curl -s -o /dev/null -w '%{http_code} ' --max-time 10 "http://127.0.0.1:$port$path" || true
               done)
        stop_server
        [[ $served == "$built" ]] ||
          fail "the unpacked kova-serve ($mode) answers otherwise:" "$served" "$(cat "$work/serve.log")"
        [[ $page == "200 200 " ]] ||
          fail "the unpacked kova-serve ($mode) does not serve the preview page and its examples: $page"
      done
    fi
  fi
fi
exit $status
