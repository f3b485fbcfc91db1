#!/usr/bin/env bash
# Installs the Debian packages phomat needs when they are missing. As root it
# runs apt-get; otherwise it prints the line to run and fails.
#   ensure-deps.sh build|test|demo|arm64
set -eu
purpose=${1:-test}

need=()
foreign=()  # architectures that dpkg must know before apt-get update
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
# The clang major version of the fuzz stage: the installed clang++'s, or else
# that of the clang package apt would install. Empty when neither is known.
clang_major() {
    if command -v clang++ >/dev/null 2>&1; then
        clang++ -dumpversion | cut -d. -f1
    else
        apt-cache depends clang 2>/dev/null | sed -n 's/^ *Depends: clang-\([0-9][0-9]*\)$/\1/p' | head -n 1
    fi
}

python=/usr/bin/python3
case "$purpose" in
test)
    want libgtest-dev have_file /usr/include/gtest/gtest.h
    want libbenchmark-dev have_file /usr/include/benchmark/benchmark.h
    # The fuzz stage: clang and the libFuzzer and sanitizer runtimes of its
    # version (Debian 12 packs them in libclang-rt-N-dev).
    want clang have_cmd clang++
    major=$(clang_major)
    if [ -n "$major" ] && apt-cache show "libclang-rt-$major-dev" >/dev/null 2>&1; then
        want "libclang-rt-$major-dev" have_deb "libclang-rt-$major-dev"
    fi
    # The Debian package test (cpack finds the libraries to depend on with
    # file and dpkg-shlibdeps) and the manual page check.
    want dpkg-dev have_cmd dpkg-shlibdeps
    want file have_cmd file
    want lintian have_cmd lintian  # the package tests show its report and fail on its errors
    want groff have_cmd groff
    # The tkinter client, the Python package's tests and the viewer's DICOM
    # and event tests; Debian's own python3, as the tests use it.
    want python3-tk $python -c 'import tkinter'
    want python3-pytest $python -c 'import pytest'
    want python3-numpy $python -c 'import numpy'
    want python3-setuptools $python -c 'import setuptools'
    want python3-wheel $python -c 'import wheel'
    want python3-pip $python -m pip --version
    want python3-venv $python -c 'import ensurepip'
    want python3-pydicom $python -c 'import pydicom'
    # The DICOM reader decodes compressed and big-endian files with gdcmconv;
    # its tests make them with it and GDCM's Python module.
    want libgdcm-tools have_cmd gdcmconv
    want python3-gdcm $python -c 'import gdcm'
    want python3-mypy $python -c 'import mypy'
    # Img's window format lets the photo tests read what Tk shows.
    want libtk-img have_deb libtk-img
    want xdotool have_cmd xdotool
    want x11-apps have_cmd xwd
    ;;
arm64)
    # The arm64 stage of scripts/test.sh: the cross compiler, qemu's user
    # mode, and the arm64 libraries beside the host's (multiarch): Tcl/Tk,
    # GoogleTest and Img to build and test against, the C and C++ runtimes
    # that the emulated programs load.
    want crossbuild-essential-arm64 have_cmd aarch64-linux-gnu-g++
    want qemu-user-static have_cmd qemu-aarch64-static
    want dpkg-dev have_cmd dpkg-architecture
    for pkg in libc6 libstdc++6 tcl8.6-dev tk8.6-dev libgtest-dev libtk-img; do
        want "$pkg:arm64" have_deb "$pkg:arm64"
    done
    if ! dpkg --print-foreign-architectures | grep -qx arm64; then
        foreign+=(arm64)
    fi
    ;;
esac

if [ ${#need[@]} -eq 0 ]; then
    exit 0
fi
line="apt-get update && apt-get install -y ${need[*]}"
for arch in ${foreign[@]+"${foreign[@]}"}; do
    line="dpkg --add-architecture $arch && $line"
done
if [ "$(id -u)" -ne 0 ]; then
    echo "phomat needs these Debian packages: ${need[*]}" >&2
    echo "Run as root:  $line" >&2
    exit 1
fi
echo "Installing missing Debian packages: ${need[*]}"
export DEBIAN_FRONTEND=noninteractive
for arch in ${foreign[@]+"${foreign[@]}"}; do
    dpkg --add-architecture "$arch"
done
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${need[@]}"
