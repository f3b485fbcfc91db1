#!/usr/bin/env bash
# Installs the build into a scratch prefix and loads the package from a fresh
# tclsh that finds it only through TCLLIBPATH.
set -eu
build=${1:?usage: install_test.sh BUILD_DIR}
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
index=$(find "$prefix" -path '*/phomat0.1/pkgIndex.tcl')
if [ -z "$index" ]; then
    echo "no phomat0.1/pkgIndex.tcl under $prefix" >&2
    exit 1
fi
dir=$(dirname "$(dirname "$index")")
got=$(echo 'puts [package require phomat]; puts [lsort [info commands ::phomat::*]]' |
    env -u TCLLIBPATH TCLLIBPATH="$dir" tclsh8.6)
expected=$(printf '0.1\n::phomat::raw2image ::phomat::transform')
if [ "$got" != "$expected" ]; then
    echo "unexpected output from the installed package:" >&2
    echo "$got" >&2
    exit 1
fi
echo "installed package loads from $dir"
