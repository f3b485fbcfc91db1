#!/usr/bin/env bash
# Builds the Release tree, runs the three benchmarks side by side (Run in
# C++, the peer libraries, the whole Tcl commands) and prints one table.
#
#     bench/run_all.sh [--generic] [--repeat N] [--build DIR]
#
# --generic also times ImageManipulator::RunGeneric (the per-pixel virtual
# path; adds about half a minute). The raw outputs stay in DIR/bench-results.
set -eu
cd "$(dirname "$0")/.."
build=build-perf
repeat=7
generic=0
while [ $# -gt 0 ]; do
    case $1 in
    --generic) generic=1 ;;
    --repeat) repeat=$2; shift ;;
    --build) build=$2; shift ;;
    *) echo "usage: bench/run_all.sh [--generic] [--repeat N] [--build DIR]" >&2; exit 2 ;;
    esac
    shift
done
python=/usr/bin/python3
if [ ! -x "$python" ]; then
    echo "run_all.sh: $python not found (Debian: apt-get install python3)" >&2
    exit 1
fi

echo "== build ($build, Release)" >&2
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" --target phomat phomat_bench >/dev/null
out=$build/bench-results
mkdir -p "$out"

filter='^Run/'
[ "$generic" = 1 ] && filter='^Run'
echo "== phomat_bench" >&2
"$build/bench/phomat_bench" --benchmark_filter="$filter" --benchmark_repetitions=3 \
    --benchmark_report_aggregates_only=true --benchmark_format=json >"$out/run.json"
echo "== peers" >&2
"$python" bench/compare_peers.py --repeat "$repeat" | tee "$out/peers.txt" >&2
echo "== commands" >&2
scripts/with-display.sh bench/commands.tcl -build "$build" -repeat "$repeat" | tee "$out/commands.txt" >&2

"$python" - "$out" <<'EOF'
import json
import sys

out = sys.argv[1]
methods = ["point", "linear", "cubic-a", "cubic-b", "cubic-c"]
peer_method = {"point": "nearest", "linear": "linear", "cubic-a": "cubic", "cubic-b": "cubic", "cubic-c": "cubic"}

# Run and RunGeneric: median ns per destination pixel.
run = {}
for b in json.load(open(f"{out}/run.json"))["benchmarks"]:
    if b.get("aggregate_name") != "median":
        continue
    name = b["run_name"]
    run[name] = b["per_px"] * 1e9

def run_row(path, method_arg):
    return run.get(f"{path}/{method_arg}")

peers, skipped = {}, []
for line in open(f"{out}/peers.txt"):
    words = line.split()
    if words and words[0] == "peer":
        peers[(words[1].split("-")[0], words[2])] = (words[1], float(words[3]))
    elif words and words[0] == "skip":
        skipped.append(line.strip())

cmds, cmd_skips = {}, []
for line in open(f"{out}/commands.txt"):
    words = line.split()
    if words and words[0] == "cmd":
        cmds[words[1]] = (float(words[2]), float(words[3]))
    elif words and words[0] == "skip":
        cmd_skips.append(line.strip())

def fmt(v, digits=2):
    return "-" if v is None else f"{v:.{digits}f}"

print()
print("ImageManipulator::Run, 2048 x 2048 ARGB rotated 30 degrees, ns per destination pixel (median of 3)")
print(f"| method | Run | RunGeneric | OpenCV 1 thread | Pillow |")
print(f"|---|---:|---:|---:|---:|")
for i, m in enumerate(methods, 1):
    cv = peers.get(("opencv", peer_method[m]))
    pil = peers.get(("pillow", peer_method[m]))
    print(f"| {m} | {fmt(run_row('Run/rotate30_2048_argb', i))} | {fmt(run_row('RunGeneric/rotate30_2048_argb', i))} "
          f"| {fmt(cv[1] if cv else None)} ({peer_method[m]}) | {fmt(pil[1] if pil else None)} ({peer_method[m]}) |")
for size in (1024, 512):
    print(f"| raw I16 512 -> {size}, window, point | {fmt(run_row('Run/raw512_i16_window', size))} "
          f"| {fmt(run_row('RunGeneric/raw512_i16_window', size))} | | |")
if peers:
    versions = sorted({v[0] for v in peers.values()})
    print(f"\npeers: {', '.join(versions)}")
for s in skipped:
    print(s)

print()
print("Whole commands, best of the timed calls, ms per call (ns per destination pixel)")
print("| command | phomat | target: floor + peer | limit | met |")
print("|---|---:|---|---:|---|")
def ms(name):
    return cmds[name][0] / 1000.0 if name in cmds else None
pixels = 2048 * 2048
f_rot, f_opaque = ms("F_rotated_2048"), ms("F_opaque_2048")
for m in methods:
    name = f"transform_{m}_2048"
    lib = "pillow" if m == "point" else "opencv"
    peer = peers.get((lib, peer_method[m]))
    have = ms(name)
    if have is None or f_rot is None or peer is None:
        print(f"| transform {m} 2048 | {fmt(have)} | (missing rows) | - | - |")
        continue
    peer_ms = peer[1] * pixels / 1e6
    limit = f_rot + peer_ms
    verdict = "yes" if have <= limit else f"no, {100 * (have / limit - 1):.0f}% over"
    print(f"| transform {m} 2048 | {have:.1f} ({cmds[name][1]:.1f}) | F {f_rot:.1f} + {lib} {peer_method[m]} {peer_ms:.1f} "
          f"| {limit:.1f} | {verdict} |")
raw, img = ms("raw2image_512_to_1024"), ms("img_raw_512_zoom_1024")
if raw is not None and img is not None:
    verdict = "yes" if raw <= img else f"no, {100 * (raw / img - 1):.0f}% over"
    print(f"| raw2image 512 -> 1024 | {raw:.2f} ({cmds['raw2image_512_to_1024'][1]:.1f}) "
          f"| Img raw reader + copy -zoom 2 | {img:.2f} | {verdict} |")
step, f512 = ms("raw2image_512_to_512"), ms("F_512")
if step is not None and f512 is not None:
    limit = 1.6 * f512
    verdict = "yes" if step <= limit else f"no, {100 * (step / limit - 1):.0f}% over"
    print(f"| raw2image 512 -> 512 | {step:.2f} ({cmds['raw2image_512_to_512'][1]:.1f}) | 1.6 x F {f512:.2f} "
          f"| {limit:.2f} | {verdict} |")
if f_opaque is not None and f_rot is not None:
    print(f"\nF = $dst copy $dst: {f_rot:.1f} ms on the rotated result (transparent corners), "
          f"{f_opaque:.1f} ms on an opaque picture.")
for s in cmd_skips:
    print(s)
EOF
