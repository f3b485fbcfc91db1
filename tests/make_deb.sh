#!/usr/bin/env bash
# Builds the Debian package of the build tree into OUT_DIR (emptied first),
# for the package tests, which share it.
set -eu
build=${1:?usage: make_deb.sh BUILD_DIR OUT_DIR}
out=${2:?}
for tool in cpack dpkg-deb dpkg-shlibdeps file; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "SKIPPED: $tool is missing (Debian: apt-get install dpkg-dev file)"
        exit 0
    fi
done
rm -rf "$out"
mkdir -p "$out"
if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.out" 2>&1; then
    echo "cpack failed:" >&2
    cat "$out/cpack.out" >&2
    exit 1
fi
debs=("$out"/*.deb)
if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
    echo "cpack made no single .deb: ${debs[*]}" >&2
    exit 1
fi
rm -rf "$out/_CPack_Packages"
echo "built ${debs[0]}"
