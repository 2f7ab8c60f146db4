#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks that exactly the expected
# files arrive and that the installed program runs from there.
#   install.sh CMAKE BUILD_DIR PROGRAM OTHER_FILE...   (paths relative to the prefix)
set -euo pipefail
cmake=$1 build=$2; shift 2

prefix=$(mktemp -d "${TMPDIR:-/tmp}/caldav-install.XXXXXX")
trap 'rm -rf "$prefix"' EXIT
"$cmake" --install "$build" --prefix "$prefix" >/dev/null

expected=$(printf '%s\n' "$@" | LC_ALL=C sort)
installed=$(cd "$prefix" && find . ! -type d | sed 's#^\./##' | LC_ALL=C sort)
if [ "$installed" != "$expected" ]; then
  echo "The install does not hold exactly the expected files (- expected, + installed):"
  diff <(echo "$expected") <(echo "$installed") || true
  exit 1
fi

program=$prefix/$1
# A run path into the build folder would load libraries that the package lacks.
if readelf -d "$program" | grep -E 'R(UN)?PATH'; then
  echo "The installed program still carries a library search path."
  exit 1
fi
"$program" --version
