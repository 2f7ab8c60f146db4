#!/usr/bin/env bash
# Runs the program with each command line below and checks its exit code and what
# it prints on standard output and standard error. No display is offered: the
# answers must come before Qt looks for one.
#   command-line.sh PROGRAM VERSION
set -uo pipefail
program=$1 version=$2

out=$(mktemp) err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
failures=0

# expect STATUS STDOUT_REGEX STDERR_REGEX [ARGUMENT...]
expect() {
  local status=$1 out_regex=$2 err_regex=$3; shift 3
  env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb timeout 20 "$program" "$@" >"$out" 2>"$err"
  local got=$?
  if [ "$got" -ne "$status" ] || ! [[ $(<"$out") =~ $out_regex ]] || ! [[ $(<"$err") =~ $err_regex ]]; then
    echo "FAILED: caldav-client $* (exit code $got, expected $status)"
    echo "--- standard output:"; cat "$out"
    echo "--- standard error:"; cat "$err"
    failures=$((failures + 1))
  fi
}

usage='Usage: caldav-client \[--help \| --version\]'
expect 0 "^caldav-client ${version//./\\.}\$" '^$' --version
expect 0 "^$usage" '^$' --help
expect 2 '^$' "^caldav-client does not understand the argument '--bogus'\.[[:space:]]+$usage" --bogus
expect 2 '^$' "^caldav-client does not understand the argument ''\.[[:space:]]+$usage" ''
expect 2 '^$' "^caldav-client takes at most one argument\.[[:space:]]+$usage" --version --help

# An answer that could not be written is no success.
if env -u DISPLAY "$program" --version >/dev/full 2>/dev/null; then
  echo "FAILED: caldav-client --version >/dev/full exits with 0"
  failures=$((failures + 1))
fi

exit $((failures > 0))
