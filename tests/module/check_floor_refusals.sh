#!/usr/bin/env bash
# Shows that check_floor.sh refuses what is above the floor, naming it:
#   check_floor_refusals.sh CXX_COMPILER FLOOR_FILE   (OBJDUMP, READELF: the toolchain's)
# A small library that needs a made-up library whose symbols carry the versions GLIBC_2.99,
# GLIBCXX_3.4.99 and OTHER_1.0 (and whose soname the floor does not allow) must be refused on
# each with the symbol named; with --glibc-not-enforced, the GLIBC one is only reported and the
# rest still fail. The floor's own highest versions pass.
set -euo pipefail
cxx=$1 floor=$2
check=$(dirname "$0")/check_floor.sh
work=$(mktemp -d /tmp/kova-floor-XXXXXX)
trap 'rm -rf "$work"' EXIT
status=0
fail() { echo "$*"; status=1; }

version() { awk -v n="$1" '$1 == "version" && $2 == n { print $3 }' "$floor"; }
glibc=$(version GLIBC) glibcxx=$(version GLIBCXX)
cat >"$work/fake.map" <<EOF
GLIBC_$glibc { global: at_glibc_floor; local: *; };
GLIBC_2.99 { global: above_glibc; };
GLIBCXX_$glibcxx { global: at_glibcxx_floor; };
GLIBCXX_3.4.99 { global: above_glibcxx; };
OTHER_1.0 { global: other_version; };
EOF
cat >"$work/fake.cpp" <<'EOF'
extern "C" {
int at_glibc_floor() { return 1; }
int above_glibc() { return 2; }
int at_glibcxx_floor() { return 3; }
int above_glibcxx() { return 4; }
int other_version() { return 5; }
}
EOF
cat >"$work/user.cpp" <<'EOF'
extern "C" int at_glibc_floor(), above_glibc(), at_glibcxx_floor(), above_glibcxx(), other_version();
int use() { return at_glibc_floor() + above_glibc() + at_glibcxx_floor() + above_glibcxx() + other_version(); }
EOF
"$cxx" -shared -fPIC -o "$work/libfloorfake.so" -Wl,-soname,libfloorfake.so \
  -Wl,--version-script="$work/fake.map" "$work/fake.cpp"
"$cxx" -shared -fPIC -o "$work/libuser.so" "$work/user.cpp" -L"$work" -lfloorfake

expect() {  # expect NAME WANTED_STATUS PATTERN... -- CHECK_ARGUMENT...
  local name=$1 wanted=$2 got=0 out
  shift 2
  local patterns=()
  while [[ $1 != -- ]]; do patterns+=("$1"); shift; done
  shift
  out=$("$check" "$@" 2>&1) || got=$?
  [[ $got == "$wanted" ]] || fail "$name: status $got, not $wanted: $out"
  for pattern in "${patterns[@]}"; do
    grep -qE -- "$pattern" <<<"$out" || fail "$name: no line matching '$pattern' in: $out"
  done
  if grep -qE 'at_(glibc|glibcxx)_floor' <<<"$out"; then
    fail "$name: a symbol at the floor was refused: $out"
  fi
}

expect enforced 1 \
  '^requires GLIBC_2\.99 of libfloorfake\.so, above the floor GLIBC [0-9.]+: above_glibc$' \
  '^requires GLIBCXX_3\.4\.99 of libfloorfake\.so, above the floor GLIBCXX [0-9.]+: above_glibcxx$' \
  '^requires OTHER_1\.0 of libfloorfake\.so, a version the floor does not list \(other_version\)$' \
  '^needs libfloorfake\.so, which the floor does not allow$' \
  -- "$work/libuser.so" "$floor"
expect glibc-not-enforced 1 \
  '^not enforced: requires GLIBC_2\.99 .*: above_glibc \(a reason\)$' \
  '^requires GLIBCXX_3\.4\.99 ' \
  -- --glibc-not-enforced="a reason" "$work/libuser.so" "$floor"
# Allowed by name (as the platform's libraries are), libfloorfake.so is no longer refused.
out=$("$check" "$work/libuser.so" "$floor" libfloorfake.so 2>&1 || true)
! grep -q 'needs libfloorfake' <<<"$out" || fail "an allowed NEEDED entry was refused: $out"
exit $status
