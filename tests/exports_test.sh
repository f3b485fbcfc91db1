#!/usr/bin/env bash
# The shared library must export Phomat_Init, unmangled, and no other
# function: nothing else a script could mistake for an entry point.
set -eu
library=${1:?usage: exports_test.sh LIBRARY}
functions=$(nm -D --defined-only "$library" | awk '$2 ~ /^[TtWwi]$/ {print $3}' | sort)
if [ "$functions" != "Phomat_Init" ]; then
    echo "exported functions of $library:" >&2
    echo "$functions" >&2
    exit 1
fi
echo "$library exports only Phomat_Init"
