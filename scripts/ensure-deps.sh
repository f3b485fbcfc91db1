#!/usr/bin/env bash
# Installs the Debian packages phomat needs when they are missing. As root it
# runs apt-get; otherwise it prints the line to run and fails.
#   ensure-deps.sh build|test|demo
set -eu
purpose=${1:-test}

need=()
want() {  # want PACKAGE TEST...: the package is needed when the test fails
    local pkg=$1
    shift
    "$@" >/dev/null 2>&1 || need+=("$pkg")
}
have_cmd() { command -v "$1"; }
have_file() { for f in "$@"; do [ -e "$f" ] && return 0; done; return 1; }
have_deb() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }

want cmake have_cmd cmake
want g++ have_cmd g++
want make have_cmd make
want tcl8.6 have_cmd tclsh8.6
want tk8.6 have_cmd wish8.6
want tcl8.6-dev have_file /usr/include/tcl8.6/tcl.h /usr/include/tcl.h
want tk8.6-dev have_file /usr/include/tcl8.6/tk.h /usr/include/tk.h
want xvfb have_cmd Xvfb
case "$purpose" in
test)
    want libgtest-dev have_file /usr/include/gtest/gtest.h
    want libbenchmark-dev have_file /usr/include/benchmark/benchmark.h
    # The fuzz stage: clang and its libFuzzer and sanitizer runtimes.
    want clang have_cmd clang++
    want libclang-rt-14-dev have_deb libclang-rt-14-dev
    # The tkinter client test; without it that test reports itself skipped.
    want python3-tk /usr/bin/python3 -c 'import tkinter'
    ;;
esac

if [ ${#need[@]} -eq 0 ]; then
    exit 0
fi
line="apt-get install -y ${need[*]}"
if [ "$(id -u)" -ne 0 ]; then
    echo "phomat needs these Debian packages: ${need[*]}" >&2
    echo "Run as root:  apt-get update && $line" >&2
    exit 1
fi
echo "Installing missing Debian packages: ${need[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${need[@]}"
