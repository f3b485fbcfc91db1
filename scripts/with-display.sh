#!/usr/bin/env bash
# Runs a Tcl test script with Tk. Without a display it starts its own Xvfb
# server for the run and stops it afterwards.
set -eu
script=${1:?usage: with-display.sh script.tcl [args...]}
shift
tclsh=$(command -v tclsh8.6 || command -v tclsh || true)
if [ -z "$tclsh" ]; then
    echo "with-display.sh: tclsh not found (Debian: apt-get install tcl8.6)" >&2
    exit 1
fi
xvfb_pid=
cleanup() { if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi; }
trap cleanup EXIT
if [ -z "${DISPLAY:-}" ]; then
    if ! command -v Xvfb >/dev/null 2>&1; then
        echo "with-display.sh: no DISPLAY and no Xvfb (Debian: apt-get install xvfb)" >&2
        exit 1
    fi
    # Xvfb picks a free display and writes its number to the file when ready.
    dfile=$(mktemp)
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$dfile" >/dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 200); do
        [ -s "$dfile" ] && break
        sleep 0.05
    done
    display=$(head -n 1 "$dfile")
    rm -f "$dfile"
    if [ -z "$display" ]; then
        echo "with-display.sh: Xvfb did not start" >&2
        exit 1
    fi
    export DISPLAY=":$display"
fi
"$tclsh" "$script" "$@"
