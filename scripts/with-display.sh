#!/usr/bin/env bash
# Runs a Tcl script with Tk on an X display of its own: a private Xvfb, started
# for the run and stopped afterwards, whatever DISPLAY says. So no window
# appears on the user's screen, and runs in parallel never share the keyboard
# focus or the screen.
#
# PHOMAT_TEST_DISPLAY names a display to use instead, on purpose (to watch the
# tests, say). Runs marked --exclusive need what one display has only once,
# the keyboard focus or a window that nothing covers; each of them waits
# until no other exclusive run of this user is on that display.
#
#   with-display.sh [--exclusive] script.tcl [args...]
set -eu
exclusive=0
if [ "${1:-}" = --exclusive ]; then
    exclusive=1
    shift
fi
script=${1:?usage: with-display.sh [--exclusive] script.tcl [args...]}
shift
tclsh=$(command -v tclsh8.6 || command -v tclsh || true)
if [ -z "$tclsh" ]; then
    echo "with-display.sh: tclsh not found (Debian: apt-get install tcl8.6)" >&2
    exit 1
fi

# A directory for the display locks that no other user can have prepared:
# the session's runtime directory, or one made here, owned by this user,
# and open to nobody else.
lock_directory() {
    local dir
    if [ -n "${XDG_RUNTIME_DIR:-}" ] && [ -d "$XDG_RUNTIME_DIR" ] && [ ! -L "$XDG_RUNTIME_DIR" ] &&
        [ -O "$XDG_RUNTIME_DIR" ]; then
        dir=$XDG_RUNTIME_DIR/phomat-tests
    else
        dir=/tmp/phomat-tests-$(id -u)
    fi
    mkdir -m 700 "$dir" 2>/dev/null || true
    if [ -L "$dir" ] || [ ! -d "$dir" ] || [ ! -O "$dir" ] || [ "$(stat -c %a "$dir")" != 700 ]; then
        echo "with-display.sh: $dir is not a directory of this user's alone; remove it or set XDG_RUNTIME_DIR" >&2
        return 1
    fi
    echo "$dir"
}

if [ -n "${PHOMAT_TEST_DISPLAY:-}" ]; then
    export DISPLAY=$PHOMAT_TEST_DISPLAY
    if [ "$exclusive" -eq 1 ]; then
        # One lock per display: host:number, without the screen, as a file name.
        name=$(printf '%s' "$DISPLAY" | sed -e 's/\.[0-9]*$//' -e 's/[^A-Za-z0-9_-]/_/g')
        dir=$(lock_directory)
        exec 9>>"$dir/display$name.lock"
        flock 9
    fi
    exec "$tclsh" "$script" "$@"
fi

if ! command -v Xvfb >/dev/null 2>&1; then
    echo "with-display.sh: no Xvfb for a private display (Debian: apt-get install xvfb)," \
        "or set PHOMAT_TEST_DISPLAY to use a given display" >&2
    exit 1
fi
# Xvfb picks a free display and writes its number to the pipe when ready;
# -terminate ends it with its last client, should this script be killed.
dfile=$(mktemp)
xvfb_pid=
cleanup() {
    rm -f "$dfile"
    if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
}
trap cleanup EXIT
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -terminate 3>"$dfile" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 200); do
    [ -s "$dfile" ] && break
    sleep 0.05
done
display=$(head -n 1 "$dfile")
if [ -z "$display" ]; then
    echo "with-display.sh: Xvfb did not start" >&2
    exit 1
fi
export DISPLAY=":$display"
"$tclsh" "$script" "$@"
