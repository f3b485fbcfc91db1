#!/usr/bin/python3
"""Times what a user might pick instead of phomat, one thread, medians.

- OpenCV warpAffine with cv2.setNumThreads(1), bilinear and bicubic, on a
  2048 x 2048 random opaque RGBA image turned by 30 degrees about its centre
  into 2048 x 2048 (the mapping of `::phomat::transform -angle 30`).
- What a tkinter user writes instead of raw2image 512 -> 512: the raw file
  read with numpy, window level 40 / width 400 applied with numpy, and the
  8-bit gray result pasted into a 512 x 512 photo with Pillow's
  ImageTk.PhotoImage.paste. Beside it, timed alternately in the same
  process, Tk's self-copy of that photo, so that the result can be held
  against Tk's own work as the Tcl rows are.

Benchmarks install nothing: a missing module is named with its Debian
package and its rows are skipped. Output lines:

    peer <name> <median milliseconds>
    skip <name> <reason>

Usage: bench/compare_peers.py [--repeat N] [--raw FILE]
(FILE: 512 x 512 signed 16-bit samples, least significant byte first; the
Tcl benchmark writes one.)
"""

import argparse
import importlib
import math
import statistics
import sys
import time

SIZE = 2048
ANGLE = 30.0
# Debian packages that provide each module.
PACKAGES = {"numpy": "python3-numpy", "cv2": "python3-opencv", "PIL": "python3-pil",
            "PIL.ImageTk": "python3-pil.imagetk", "tkinter": "python3-tk"}


def load(module):
    try:
        return importlib.import_module(module), None
    except ImportError as error:
        return None, f"{module} is missing ({error}; Debian package {PACKAGES[module]})"


def mapping():
    """The destination-to-source matrix phomat composes for this setting:
    source centre + rotation by -angle (pi as 3.1415926) + minus destination
    centre. Rows (a, b, c), (d, e, f): x' = a x + b y + c, y' = d x + e y + f."""
    t = -ANGLE * 3.1415926 / 180
    cos, sin = math.cos(t), math.sin(t)
    half = SIZE / 2.0
    a, b, d, e = cos, -sin, sin, cos
    c = half - (a * half + b * half)
    f = half - (d * half + e * half)
    return (a, b, c, d, e, f)


def medians_ms(runs, repeat):
    """Median milliseconds of each callable, timed alternately after one
    untimed call of each."""
    for run in runs:
        run()
    times = [[] for _ in runs]
    for _ in range(repeat):
        for i, run in enumerate(runs):
            start = time.perf_counter()
            run()
            times[i].append((time.perf_counter() - start) * 1e3)
    return [statistics.median(t) for t in times]


def opencv_rows(np, repeat):
    cv2, why = load("cv2")
    if cv2 is None:
        print(f"skip opencv {why}")
        return
    cv2.setNumThreads(1)
    rng = np.random.default_rng(12345)
    pixels = rng.integers(0, 256, size=(SIZE, SIZE, 4), dtype=np.uint8)
    pixels[..., 3] = 255
    a, b, c, d, e, f = mapping()
    matrix = np.array([[a, b, c], [d, e, f]], np.float64)
    for name, flag in (("linear", cv2.INTER_LINEAR), ("cubic", cv2.INTER_CUBIC)):
        run = lambda: cv2.warpAffine(pixels, matrix, (SIZE, SIZE), flags=flag | cv2.WARP_INVERSE_MAP,
                                     borderMode=cv2.BORDER_CONSTANT, borderValue=(0, 0, 0, 0))
        (ms,) = medians_ms([run], repeat)
        print(f"peer opencv_{name}_2048 {ms:.3f}")


def tkinter_rows(np, raw, repeat):
    if raw is None:
        print("skip numpy_pillow_512 no raw file given (--raw)")
        return
    tkinter, why = load("tkinter")
    pil, why2 = load("PIL")
    if tkinter is None or pil is None:
        print(f"skip numpy_pillow_512 {why or why2}")
        return
    image_tk, why = load("PIL.ImageTk")
    if image_tk is None:
        print(f"skip numpy_pillow_512 {why}")
        return
    from PIL import Image
    root = tkinter.Tk()
    root.withdraw()
    photo = image_tk.PhotoImage("L", (512, 512))
    level, width = 40, 400
    lower = level - width / 2

    def window_and_paste():
        samples = np.fromfile(raw, dtype="<i2", count=512 * 512).reshape(512, 512)
        gray = np.clip((samples - lower) * (255.0 / width), 0, 255).astype(np.uint8)
        photo.paste(Image.fromarray(gray, "L"))

    name = str(photo)
    self_copy = lambda: root.tk.call(name, "copy", name)
    paste_ms, copy_ms = medians_ms([window_and_paste, self_copy], repeat)
    print(f"peer numpy_pillow_512 {paste_ms:.3f}")
    print(f"peer F_512_tkinter {copy_ms:.3f}")
    root.destroy()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--repeat", type=int, default=15, help="timed calls per row; the median is kept")
    parser.add_argument("--raw", help="512 x 512 I16 raw file for the tkinter row")
    args = parser.parse_args()
    np, why = load("numpy")
    if np is None:
        print(f"skip opencv {why}")
        print(f"skip numpy_pillow_512 {why}")
        return 0
    opencv_rows(np, args.repeat)
    tkinter_rows(np, args.raw, args.repeat)
    return 0


if __name__ == "__main__":
    sys.exit(main())
