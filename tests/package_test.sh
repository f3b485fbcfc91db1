#!/usr/bin/env bash
# Checks the Debian package that make_deb.sh built into DEB_DIR: its control
# fields, Debian's layout (the Python package where every python3 reads it,
# the manual page as phomat.3tcl.gz, the copyright file), lintian's verdict,
# then, unpacked into a scratch root, the package under Debian's Tcl path
# loading in a tclsh with Tk (from there, not from the build) and the viewer
# rendering a picture with the packaged extension.
set -eu
debdir=${1:?usage: package_test.sh DEB_DIR WITH_DISPLAY}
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

debs=("$debdir"/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "no single .deb in $debdir: ${debs[*]}"
deb=${debs[0]}

# Control fields: the version of project(VERSION), Debian's architecture, and
# dependencies on the Tcl and Tk libraries and shells.
[ "$(dpkg-deb -f "$deb" Package)" = phomat ] || fail "package name: $(dpkg-deb -f "$deb" Package)"
[ "$(dpkg-deb -f "$deb" Version)" = 0.1-1 ] || fail "package version: $(dpkg-deb -f "$deb" Version)"
[ "$(dpkg-deb -f "$deb" Architecture)" = "$(dpkg --print-architecture)" ] ||
    fail "architecture: $(dpkg-deb -f "$deb" Architecture)"
# field_has FIELD PACKAGE...: the control field names each package.
field_has() {
    local field=$1 value
    shift
    value=$(dpkg-deb -f "$deb" "$field")
    for pkg in "$@"; do
        echo "$value" | grep -Eq "(^|, )$pkg( |,|$)" || fail "$field lacks $pkg: $value"
    done
}
field_has Depends libc6 libtcl8.6 libtk8.6 tcl8.6 tk8.6
field_has Recommends python3 python3-tk python3-numpy
field_has Suggests libgdcm-tools
# The Tcl package needs no Python: python3 is no dependency.
! dpkg-deb -f "$deb" Depends | grep -q python || fail "Depends names Python: $(dpkg-deb -f "$deb" Depends)"

if command -v lintian >/dev/null 2>&1; then
    # Its warnings are shown; an error fails.
    status=0
    report=$(lintian --fail-on error "$deb" 2>&1) || status=$?
    echo "$report" | grep -v 'running with root privileges' || true
    [ "$status" -eq 0 ] || fail "lintian reports errors on $(basename "$deb")"
else
    echo "lintian is missing (Debian: apt-get install lintian): its checks were not run"
fi

root=$scratch/root
dpkg -x "$deb" "$root"
# /usr/lib/tcltk/phomat0.1, or under the multiarch directory beside it.
index=$(find "$root/usr/lib/tcltk" -maxdepth 3 -path '*/phomat0.1/pkgIndex.tcl' 2>/dev/null)
[ -n "$index" ] && [ "$(echo "$index" | wc -l)" -eq 1 ] ||
    fail "no single phomat0.1/pkgIndex.tcl under /usr/lib/tcltk; the package holds:$(printf '\n'; dpkg-deb -c "$deb")"
pkgdir=$(dirname "$index")
for f in "$pkgdir/libphomat.so" "$root/usr/share/man/man3/phomat.3tcl.gz" "$root/usr/share/man/man1/phomat-view.1.gz" \
    "$root/usr/lib/python3/dist-packages/phomat/__init__.py" "$root/usr/share/doc/phomat/copyright"; do
    [ -f "$f" ] || fail "the package lacks ${f#"$root"}; it holds:$(printf '\n'; dpkg-deb -c "$deb")"
done
[ -x "$root/usr/bin/phomat-view" ] || fail "the package lacks an executable /usr/bin/phomat-view"
leftovers=$(cd "$root" && find . -path './usr/share/man/mann*' -o -path './usr/lib/python3.*' -o -name '*.n' |
    sed 's,^\.,,')
[ -z "$leftovers" ] || fail "the package holds what belongs elsewhere:$(printf '\n%s' "$leftovers")"
zcat "$root/usr/share/man/man3/phomat.3tcl.gz" | grep -q '^\.TH phomat 3tcl 0\.1 ' ||
    fail "the packaged page has no section 3tcl and version in its .TH line"
grep -q '^Copyright: [0-9-]* The phomat developers$' "$root/usr/share/doc/phomat/copyright" &&
    grep -q '^License: BSD-3-clause$' "$root/usr/share/doc/phomat/copyright" ||
    fail "the copyright file names no holder or licence:$(printf '\n'; cat "$root/usr/share/doc/phomat/copyright")"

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

# The Python package holds no second copy of the Tcl package: its tcl/ is a
# relative link to it, and the Python package loads it through the link.
link=$root/usr/lib/python3/dist-packages/phomat/tcl
[ -L "$link" ] && [ "$(readlink "$link" | cut -c1)" != / ] && [ "$(readlink -f "$link")" = "$(readlink -f "$pkgdir")" ] ||
    fail "the Python package's tcl/ is no relative link to ${pkgdir#"$root"}: $(ls -l "$link")"
python=/usr/bin/python3
if readelf -d "$pkgdir/libphomat.so" 2>/dev/null | grep -Eq 'NEEDED.*lib(a|ub)san'; then
    echo "the package is a sanitizer build, which $python cannot load: the Python package's load was not tried"
elif [ -x "$python" ] && "$python" -c 'import tkinter, numpy' 2>/dev/null; then
    tests=$(cd "$(dirname "$0")" && pwd)
    got=$(cd / && env -u PYTHONPATH PYTHONPATH="$root/usr/lib/python3/dist-packages:$tests/python" "$python" -c '
import tkinter, phomat
from xdisplay import x_display
with x_display():
    root = tkinter.Tk()
    phomat.load(root)
    print(root.tk.eval("list [package present phomat] [info commands ::phomat::raw2image] [package ifneeded phomat 0.1]"))
    root.destroy()
' 2>&1) || fail "the unpacked Python package failed to load its Tcl package:$(printf '\n%s' "$got")"
    [ "$got" = "0.1 ::phomat::raw2image {load $link/libphomat.so Phomat}" ] ||
        fail "the unpacked Python package loaded: $got"
else
    echo "no $python with tkinter and numpy: the Python package's load was not tried"
fi

echo "$(basename "$deb") unpacks to ${pkgdir#"$root"}, /usr/bin/phomat-view and phomat.3tcl.gz; the package loads from it, and from the Python package through its link"
