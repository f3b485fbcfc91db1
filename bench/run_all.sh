#!/usr/bin/env bash
# Builds the Release tree, times the whole commands side by side with Tk's
# own work and the peers, and prints every target as a ratio from this one
# run (medians, one thread).
#
#     bench/run_all.sh [--run] [--generic] [--repeat N] [--build DIR]
#
# --run also times ImageManipulator::Run alone (phomat_bench), --generic
# adds the generic per-pixel path to it. Nothing is installed: a missing
# peer is named with its Debian package and its rows are skipped. The raw
# outputs stay in DIR/bench-results.
set -eu
cd "$(dirname "$0")/.."
build=build-perf
repeat=15
run=0
generic=0
while [ $# -gt 0 ]; do
    case $1 in
    --run) run=1 ;;
    --generic) run=1; generic=1 ;;
    --repeat) repeat=$2; shift ;;
    --build) build=$2; shift ;;
    *) echo "usage: bench/run_all.sh [--run] [--generic] [--repeat N] [--build DIR]" >&2; exit 2 ;;
    esac
    shift
done
python=/usr/bin/python3
if [ ! -x "$python" ]; then
    echo "run_all.sh: $python not found (Debian package python3)" >&2
    exit 1
fi

echo "== build ($build, Release)" >&2
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j 8 --target phomat phomat_bench >/dev/null
out=$build/bench-results
mkdir -p "$out"
rm -f "$out/run.json"

if [ "$run" = 1 ]; then
    filter='^Run/'
    [ "$generic" = 1 ] && filter='^Run'
    echo "== phomat_bench" >&2
    "$build/bench/phomat_bench" --benchmark_filter="$filter" --benchmark_repetitions=3 \
        --benchmark_report_aggregates_only=true --benchmark_format=json >"$out/run.json"
fi
echo "== commands" >&2
PHOMAT_BENCH_RAW=$PWD/$out/ct512.raw scripts/with-display.sh bench/commands.tcl -build "$build" -repeat "$repeat" \
    | tee "$out/commands.txt" >&2
echo "== peers" >&2
# tkinter needs a display as well; xvfb-run gives one when there is none.
display=
if [ -z "${DISPLAY:-}" ]; then display="xvfb-run -a"; fi
$display "$python" bench/compare_peers.py --repeat "$repeat" --raw "$out/ct512.raw" | tee "$out/peers.txt" >&2

"$python" - "$out" <<'PYEOF'
import json
import os
import sys

out = sys.argv[1]
rows, skips = {}, []
for name in ("commands.txt", "peers.txt"):
    for line in open(os.path.join(out, name)):
        words = line.split()
        if not words:
            continue
        if words[0] == "cmd":
            rows[words[1]] = float(words[2]) / 1000.0  # ms
        elif words[0] == "peer":
            rows[words[1]] = float(words[2])
        elif words[0] == "skip":
            skips.append(line.strip())

def have(*names):
    return all(n in rows for n in names)

print()
print("Whole commands, 2048 x 2048 random opaque RGBA source, medians of one run, one thread (ms)")
print("| case | phomat | reference | ratio | target | met |")
print("|---|---:|---|---:|---:|---|")

def row(case, mine, reference, label, target):
    if not have(mine, *reference):
        print(f"| {case} | - | {label} (missing rows) | - | {target} | - |")
        return
    ref = sum(rows[r] for r in reference)
    ratio = rows[mine] / ref
    met = "yes" if ratio <= target else f"no, {100 * (ratio / target - 1):.0f} % over"
    print(f"| {case} | {rows[mine]:.2f} | {label} {ref:.2f} | {ratio:.3f} | {target} | {met} |")

row("transform, no options", "transform_none_2048", ["F_none_2048"], "Tk self-copy of the opaque photo", 1.1)
row("transform -angle 30, point", "transform_point_2048", ["F_point_2048"], "Tk self-copy of that result", 1.05)
row("transform -angle 30, linear", "transform_linear_2048", ["F_linear_2048", "opencv_linear_2048"],
    "self-copy + OpenCV bilinear", 1.0)
for m in ("cubic-a", "cubic-b", "cubic-c"):
    row(f"transform -angle 30, {m}", f"transform_{m}_2048", [f"F_{m}_2048", "opencv_cubic_2048"],
        "self-copy + OpenCV bicubic", 1.0)
row("raw2image 512² i16 -> 1024²", "raw2image_512_to_1024", ["img_raw_512_zoom_1024"],
    "Img raw reader + copy -zoom 2", 0.5)
row("raw2image 512² -> 512²", "raw2image_512_to_512", ["F_512"], "Tk self-copy of that photo", 1.0)
# The tkinter peer runs in another process: both sides are taken relative
# to Tk's self-copy of a 512² gray photo timed beside them.
if have("raw2image_512_to_512", "F_512", "numpy_pillow_512", "F_512_tkinter"):
    mine = rows["raw2image_512_to_512"] / rows["F_512"]
    peer = rows["numpy_pillow_512"] / rows["F_512_tkinter"]
    ratio = mine / peer
    met = "yes" if ratio <= 0.7 else f"no, {100 * (ratio / 0.7 - 1):.0f} % over"
    print(f"| raw2image 512² -> 512² | {mine:.3f} F | numpy window + Pillow ImageTk paste {peer:.3f} F "
          f"({rows['numpy_pillow_512']:.2f} ms) | {ratio:.3f} | 0.7 | {met} |")
else:
    print("| raw2image 512² -> 512² | - | numpy window + Pillow ImageTk paste (missing rows) | - | 0.7 | - |")
for s in skips:
    print(s)

path = os.path.join(out, "run.json")
if os.path.exists(path):
    print()
    print("ImageManipulator::Run alone, ns per destination pixel (median of 3)")
    for b in json.load(open(path))["benchmarks"]:
        if b.get("aggregate_name") == "median":
            print(f"| {b['run_name']} | {b['per_px'] * 1e9:.2f} |")
PYEOF
