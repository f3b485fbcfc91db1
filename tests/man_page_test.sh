#!/usr/bin/env bash
# Each manual page renders without a single groff warning (-ww turns all on).
set -eu
[ $# -gt 0 ] || { echo "usage: man_page_test.sh PAGE..." >&2; exit 2; }
status=0
for page in "$@"; do
    warnings=$(groff -ww -man -z "$page" 2>&1 >/dev/null) || { echo "$page: groff failed" >&2; status=1; }
    if [ -n "$warnings" ]; then
        echo "$page: groff warnings:" >&2
        echo "$warnings" >&2
        status=1
    else
        echo "$page renders without warnings"
    fi
done
exit $status
