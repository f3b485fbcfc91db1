#!/usr/bin/env bash
# Installs the Debian package that make_deb.sh built into DEB_DIR with
# apt-get, on this system for real, and removes it again: the Python
# package is byte-compiled on install, and after Python has written byte
# code of its own under it, removal leaves nothing of the package behind.
# Also the removal script's way without py3clean (python3 removed since).
#
# Only as root, only where phomat is not installed already and apt-get needs
# nothing but the package itself (its dependencies are there); else it is
# skipped with the reason. Whatever happens, the package is purged again.
set -eu
debdir=${1:?usage: package_install_test.sh DEB_DIR}
skip() { echo "SKIPPED: $*"; exit 0; }
fail() { echo "$*" >&2; exit 1; }
[ "$(id -u)" -eq 0 ] || skip "installing a package needs root"
command -v apt-get >/dev/null 2>&1 || skip "no apt-get"
# Debian's python3, which the package is for (not one found earlier on PATH).
python=/usr/bin/python3
[ -x "$python" ] || skip "no $python to write byte code (Debian: apt-get install python3)"
debs=("$debdir"/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || skip "no single .deb in $debdir (make_deb.sh skipped?)"
deb=$(realpath "${debs[0]}")

# One run at a time on this machine: /run is root's alone.
exec 9>>/run/phomat-package-install-test.lock
flock -w 600 9 || fail "another package install test holds /run/phomat-package-install-test.lock"
installed() { dpkg-query -W -f='${db:Status-Status}' phomat 2>/dev/null | grep -qv '^not-installed$'; }
if installed; then
    skip "phomat is installed on this system already ($(dpkg-query -W -f='${Version} ${db:Status-Status}' phomat))"
fi
apt=(apt-get -o DPkg::Lock::Timeout=300 -y -q)
# What apt would install besides phomat: nothing, or the test would change
# the system beyond the package.
others=$("${apt[@]}" -s install "$deb" 2>/dev/null | sed -n 's/^Inst \([^ ]*\).*/\1/p' | grep -vx phomat || true)
[ -z "$others" ] || skip "apt-get would also install: $(echo $others) (install them first)"

site=/usr/lib/python3/dist-packages/phomat
# The package's directories: none may survive its removal.
dirs=("$site" /usr/lib/tcltk/phomat0.1 /usr/share/phomat-view /usr/share/doc/phomat)
for dir in "${dirs[@]}"; do
    [ ! -e "$dir" ] || skip "$dir exists, though phomat is not installed"
done

scratch=$(mktemp -d)
# The package goes, and so does what a faulty removal left in its
# directories, which did not exist before.
cleanup() {
    dpkg --purge phomat >/dev/null 2>&1 || true
    rm -rf "${dirs[@]}" "$scratch"
}
trap cleanup EXIT

# The package's modules imported as a user would, with byte code written as
# Python itself writes it (whatever the environment says), at another
# optimisation level than py3compile's.
import_as_user() {
    (cd / && env -u PYTHONPATH -u PYTHONDONTWRITEBYTECODE "$python" -O -c \
        'import phomat; phomat.show_array; print(phomat.__file__)') >"$scratch/import.out" 2>&1 ||
        fail "import phomat failed:$(printf '\n'; cat "$scratch/import.out")"
    [ "$(cat "$scratch/import.out")" = "$site/__init__.py" ] || fail "imported $(cat "$scratch/import.out"), not $site"
    ls "$site"/__pycache__/__init__.cpython-*.opt-1.pyc >/dev/null 2>&1 || fail "$python -O wrote no byte code"
}

# left: what remains of the package's directories, and whether Python still
# imports something named phomat.
left() {
    local dir
    for dir in "${dirs[@]}"; do
        [ ! -e "$dir" ] || echo "left behind: $(find "$dir" | tr '\n' ' ')"
    done
    if (cd / && env -u PYTHONPATH "$python" -c 'import phomat' 2>/dev/null); then
        echo "import phomat still succeeds"
    fi
}

"${apt[@]}" install "$deb" >"$scratch/apt.out" 2>&1 || fail "apt-get install failed:$(printf '\n'; cat "$scratch/apt.out")"
ls "$site"/__pycache__/__init__.cpython-*.pyc >/dev/null 2>&1 ||
    fail "no byte code after the install:$(printf '\n'; find "$site")"
import_as_user
got=$(cd / && echo 'puts [lindex [package ifneeded phomat [package require phomat]] end-1]' |
    env -u TCLLIBPATH tclsh8.6)
[ "$got" = /usr/lib/tcltk/phomat0.1/libphomat.so ] || fail "tclsh loads phomat from $got"

# The removal script without py3clean (python3 removed since): a PATH that
# has what it needs but no py3clean.
mkdir "$scratch/bin"
for tool in sh dpkg dpkg-query sed rm find; do
    ln -s "$(command -v "$tool")" "$scratch/bin/$tool"
done
env PATH="$scratch/bin" sh /var/lib/dpkg/info/phomat.prerm remove ||
    fail "the removal script failed without py3clean"
byte_code=$(find "$site" -name '*.pyc' -o -name __pycache__)
[ -z "$byte_code" ] || fail "without py3clean the removal script left: $byte_code"

# And the whole removal, with py3clean, after Python wrote byte code again.
import_as_user
"${apt[@]}" remove phomat >"$scratch/apt.out" 2>&1 || fail "apt-get remove failed:$(printf '\n'; cat "$scratch/apt.out")"
remains=$(left)
[ -z "$remains" ] || fail "after apt-get remove: $remains"
! installed || fail "after apt-get remove dpkg still lists phomat as $(dpkg-query -W -f='${db:Status-Status}' phomat)"

echo "apt-get install $(basename "$deb") byte-compiles the Python package; removal leaves none of ${dirs[*]}, with or without py3clean"
