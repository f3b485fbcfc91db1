#!/usr/bin/env bash
# Builds the Debian package of the build tree, unpacks it into a scratch root
# and checks what it holds: its control fields, the package under Debian's
# Tcl path loading in a tclsh with Tk (from there, not from the build), the
# viewer (rendering a picture with the packaged extension) and the gzipped
# manual page.
set -eu
build=${1:?usage: package_test.sh BUILD_DIR WITH_DISPLAY}
with_display=${2:?}
for tool in cpack dpkg-deb dpkg-shlibdeps file; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "SKIPPED: $tool is missing (Debian: apt-get install dpkg-dev file)"
        exit 0
    fi
done
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "$*" >&2; exit 1; }

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.out" 2>&1 ||
    fail "cpack failed:$(printf '\n'; cat "$scratch/cpack.out")"
debs=("$scratch"/out/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "cpack made no single .deb: ${debs[*]}"
deb=${debs[0]}

# Control fields: the version of project(VERSION), Debian's architecture, and
# dependencies on the Tcl and Tk libraries and shells.
[ "$(dpkg-deb -f "$deb" Package)" = phomat ] || fail "package name: $(dpkg-deb -f "$deb" Package)"
[ "$(dpkg-deb -f "$deb" Version)" = 0.1-1 ] || fail "package version: $(dpkg-deb -f "$deb" Version)"
[ "$(dpkg-deb -f "$deb" Architecture)" = "$(dpkg --print-architecture)" ] ||
    fail "architecture: $(dpkg-deb -f "$deb" Architecture)"
depends=$(dpkg-deb -f "$deb" Depends)
for dep in libc6 libtcl8.6 libtk8.6 tcl8.6 tk8.6; do
    echo "$depends" | grep -Eq "(^|, )$dep( |,|$)" || fail "Depends lacks $dep: $depends"
done

root=$scratch/root
dpkg -x "$deb" "$root"
# /usr/lib/tcltk/phomat0.1, or under the multiarch directory beside it.
index=$(find "$root/usr/lib/tcltk" -maxdepth 3 -path '*/phomat0.1/pkgIndex.tcl' 2>/dev/null)
[ -n "$index" ] && [ "$(echo "$index" | wc -l)" -eq 1 ] ||
    fail "no single phomat0.1/pkgIndex.tcl under /usr/lib/tcltk; the package holds:$(printf '\n'; dpkg-deb -c "$deb")"
pkgdir=$(dirname "$index")
for f in "$pkgdir/libphomat.so" "$root/usr/share/man/mann/phomat.n.gz"; do
    [ -f "$f" ] || fail "the package lacks ${f#"$root"}; it holds:$(printf '\n'; dpkg-deb -c "$deb")"
done
[ -x "$root/usr/bin/phomat-view" ] || fail "the package lacks an executable /usr/bin/phomat-view"
[ ! -e "$root/usr/share/man/mann/phomat.n" ] || fail "the package holds the page uncompressed as well"
zcat "$root/usr/share/man/mann/phomat.n.gz" | grep -q '^\.TH phomat n 0\.1 ' ||
    fail "the packaged page has no version in its .TH line"

# The package loads with Tk from the unpacked tree alone.
cat >"$scratch/load.tcl" <<'TCL'
package require Tk
wm withdraw .
puts [package require phomat]
puts [lsort [info commands ::phomat::*]]
puts [lindex [package ifneeded phomat 0.1] end-1]
exit
TCL
got=$(env -u TCLLIBPATH TCLLIBPATH="$(dirname "$pkgdir")" "$with_display" "$scratch/load.tcl")
expected=$(printf '%s\n' 0.1 '::phomat::raw2image ::phomat::transform' \
    "$pkgdir/libphomat.so")
if [ "$got" != "$expected" ]; then
    fail "loading the unpacked package gave:$(printf '\n%s' "$got")"
fi
# The packaged viewer renders a picture with the packaged extension.
head -c 32 /dev/zero >"$scratch/black.raw"
env -u TCLLIBPATH TCLLIBPATH="$(dirname "$pkgdir")" "$with_display" "$root/usr/bin/phomat-view" \
    --png "$scratch/view.png" -size 8x8 -width 4 -height 4 -pformat i16 "$scratch/black.raw" ||
    fail "the packaged viewer failed"
[ -s "$scratch/view.png" ] || fail "the packaged viewer wrote no picture"

echo "$(basename "$deb") unpacks to ${pkgdir#"$root"}, /usr/bin/phomat-view and phomat.n.gz; the package loads from it"
