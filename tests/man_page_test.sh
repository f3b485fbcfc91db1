#!/usr/bin/env bash
# Each manual page renders without a single groff warning (-ww turns all on),
# on the terminal as man -l shows it and typeset.
set -eu
[ $# -gt 0 ] || { echo "usage: man_page_test.sh PAGE..." >&2; exit 2; }
status=0
for page in "$@"; do
    for device in utf8 ps; do
        if ! warnings=$(groff -ww -man -T"$device" -z "$page" 2>&1 >/dev/null); then
            echo "$page: groff -T$device failed: $warnings" >&2
            status=1
        elif [ -n "$warnings" ]; then
            echo "$page: groff -T$device warnings:" >&2
            echo "$warnings" >&2
            status=1
        else
            echo "$page renders with -T$device without warnings"
        fi
    done
done
exit $status
