#!/usr/bin/env bash
# Installs what is missing, builds phomat into build/ and shows the bundled
# CT phantom at level 40 / width 400: in the viewer when there is a display,
# otherwise rendered headless (under Xvfb) to build/demo.png.
set -eu
cd "$(dirname "$0")/.."
scripts/ensure-deps.sh demo

# The demo needs only the extension. The release preset's build/ serves
# scripts/test.sh as well; without GoogleTest or Google Benchmark it leaves
# those suites out.
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc 2>/dev/null || echo 2)}
echo "== configure (build/)"
cmake --preset release >/dev/null
echo "== build the extension (build/libphomat.so)"
cmake --build --preset release --target phomat -j "$jobs"

phantom=build/phantom.raw
if [ ! -s "$phantom" ] || [ tools/make_phantom.tcl -nt "$phantom" ]; then
    echo "== generate the CT phantom ($phantom, 512 x 512, signed 16-bit)"
    tclsh8.6 tools/make_phantom.tcl "$phantom"
fi

view=(-width 512 -height 512 -pformat i16 -wl 40 -ww 400 "$phantom")
export TCLLIBPATH="$PWD/build"
if [ -n "${DISPLAY:-}" ]; then
    echo "== open the viewer (right drag: window, wheel: zoom, left drag: pan, Help menu: keys)"
    exec viewer/phomat-view "${view[@]}"
fi
echo "== no display: render the view headless under Xvfb"
# with-display.sh starts a private Xvfb when DISPLAY is unset and runs a Tcl script.
scripts/with-display.sh viewer/phomat-view --png build/demo.png "${view[@]}"
echo "demo picture: $PWD/build/demo.png"
