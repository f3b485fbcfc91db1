#!/usr/bin/env bash
# No object given holds a fused multiply-add instruction. The results are
# defined by the rounding of every product and every sum; compilers for
# arm64 fuse a * b + c unless -ffp-contract=off reaches the translation unit,
# and on x86-64 the vector code must not enable fma.
#   fused_multiply_add_test.sh OBJDUMP OBJECT...
set -eu
objdump=${1:?usage: fused_multiply_add_test.sh OBJDUMP OBJECT...}
shift
[ $# -gt 0 ] || { echo "no object files given" >&2; exit 2; }
status=0
for object in "$@"; do
    case $("$objdump" -f "$object" | sed -n 's/^architecture: \([^,]*\).*/\1/p' | head -n 1) in
    aarch64) fused='(fn?m(add|sub)|fml[as])' ;;      # scalar and vector
    i386:x86-64) fused='vfn?m(add|sub)[0-9a-z]*' ;;  # FMA3, every form
    *) echo "$object: unknown architecture" >&2; exit 2 ;;
    esac
    # Each fused instruction with the function it is in.
    found=$("$objdump" -d --no-show-raw-insn -C "$object" | awk -F '\t' -v fused="^$fused\$" '
        /^[0-9a-f]+ <.*>:$/ { name = substr($0, index($0, "<") + 1); sub(/>:$/, "", name) }
        NF >= 2 { split($2, word, " ") }
        NF >= 2 && word[1] ~ fused { print "  " name ": " $2 " " $3 }')
    if [ -n "$found" ]; then
        echo "$object holds fused multiply-adds:"
        echo "$found" | head -n 20
        status=1
    fi
done
[ $status -eq 0 ] && echo "no fused multiply-add in $# objects"
exit $status
