#!/bin/sh
# A relayed syslog line costs no failed system call: under strace, the logging process's
# connect to /dev/log succeeds and no connect fails.
#   syslog_strace.sh APPLIANCE_TESTS
set -eu
command -v strace >/dev/null || { echo "strace is not installed"; exit 77; }
trace=$(mktemp /tmp/kova-syslog-strace-XXXXXX)
trap 'rm -f "$trace"' EXIT
# LeakSanitizer cannot run under ptrace; the sanitizer build checks leaks in its other runs.
if ! ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
    strace -f -qq -e trace=connect,socket -o "$trace" \
    "$1" --gtest_filter=SyslogRelay.LinesReachStandardErrorOnceEach >/dev/null 2>&1; then
  echo "the traced test failed"; exit 1
fi
if ! grep -q 'connect(.*"/dev/log".* = 0$' "$trace"; then
  echo "no connect to /dev/log succeeded:"; cat "$trace"; exit 1
fi
if grep 'connect(.* = -1 ' "$trace"; then
  echo "a connect failed"; exit 1
fi
echo "ok: $(grep -c 'connect(' "$trace") connect(s), none failed"
