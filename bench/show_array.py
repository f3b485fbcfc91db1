#!/usr/bin/python3
"""Times phomat.show_array against the way tkinter programs show a CT slice
without phomat: numpy window/level to 8-bit gray, PIL.Image.fromarray and
ImageTk.PhotoImage.paste. Both fill a photo of the array's size (512^2 and
2048^2), in one process, one thread, the rows interleaved call by call.

Rows per size, ms per call (median of the timed calls, best in brackets):
  show_array   phomat.show_array(photo, slice, level=40, window=400)
  pillow       numpy window + Image.fromarray(gray, "L") + PhotoImage.paste
  floor        Tk's self-copy of show_array's result ("photo copy photo"):
               what Tk charges for taking a photo of that content
and two parts of show_array: the hand-over (a pipe or memory file filled
with the samples and dropped unread) and the raw2image command alone on a
file in /dev/shm. They do not add up exactly: the command reads a pipe
faster than a file, and the checks and the Tcl call are in neither.
Ratios: show_array / pillow (target 0.7 at 512^2) and each against the floor.

Usage: bench/show_array.py [--build DIR] [--repeat N]
DIR is a build directory whose python/ holds the staged package (default
build-perf beside bench/). Without a DISPLAY it starts its own Xvfb. Without
Pillow's ImageTk it prints a skip line for that row and goes on.
"""

import argparse
import os
import statistics
import sys
import tempfile
import time

LEVEL, WINDOW = 40, 400
SIZES = (512, 2048)


def ct_slice(np, size):
    """A CT-like slice in Hounsfield-like units: air, a body of soft tissue
    with noise, two lungs and a bone rim; most of it inside the window."""
    rng = np.random.default_rng(size)
    y, x = np.mgrid[0:size, 0:size] / size - 0.5
    image = np.full((size, size), -1000, np.int16)
    body = (x / 0.45) ** 2 + (y / 0.37) ** 2 <= 1
    image[body] = 40 + rng.integers(-30, 30, body.sum())
    image[body & ((x / 0.45) ** 2 + (y / 0.37) ** 2 > 0.9)] = 900
    for cx in (-0.2, 0.2):
        lung = ((x - cx) / 0.14) ** 2 + (y / 0.25) ** 2 <= 1
        image[lung] = -820 + rng.integers(-30, 30, lung.sum())
    return image


def pillow_window(np, array):
    """The usual numpy window: (v - (level - width/2)) * 255 / width, clipped."""
    low = LEVEL - WINDOW / 2
    return np.clip((array.astype(np.float32) - low) * (255.0 / WINDOW), 0, 255).astype(np.uint8)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    here = os.path.dirname(os.path.abspath(__file__))
    parser.add_argument("--build", default=os.path.join(os.path.dirname(here), "build-perf"))
    parser.add_argument("--repeat", type=int, default=31, help="timed calls per row")
    args = parser.parse_args()
    sys.path.insert(0, os.path.join(os.path.abspath(args.build), "python"))

    import numpy as np
    import tkinter
    import phomat
    from phomat import _array, _commands
    try:
        from PIL import Image, ImageTk
        pillow = Image.__version__ if hasattr(Image, "__version__") else "?"
    except ImportError as error:
        Image = ImageTk = None
        print(f"skip pillow: {error} (Debian: python3-pil, python3-pil.imagetk)")

    sys.path.insert(0, os.path.join(os.path.dirname(here), "tests", "python"))
    from xdisplay import x_display

    with x_display():
        root = tkinter.Tk()
        root.withdraw()
        print(f"phomat {phomat.load(root)} from {os.path.dirname(phomat.__file__)}, Tk "
              f"{root.tk.call('info', 'patchlevel')}, numpy {np.__version__}"
              + (f", Pillow {pillow}" if Image else ""))
        for size in SIZES:
            measure(np, tkinter, phomat, _array, _commands, Image, ImageTk, root, size, args.repeat)
        root.destroy()
    return 0


def measure(np, tkinter, phomat, _array, _commands, Image, ImageTk, root, size, repeat):
    array = ct_slice(np, size)
    photo = tkinter.PhotoImage(master=root, width=size, height=size)
    shm = tempfile.mkdtemp(prefix="phomat-bench-", dir="/dev/shm" if os.path.isdir("/dev/shm") else None)
    raw = os.path.join(shm, "slice.raw")
    array.astype("<i2").tofile(raw)
    name = photo.name

    def show_array():
        phomat.show_array(photo, array, level=LEVEL, window=WINDOW)

    def floor():
        root.tk.call(name, "copy", name)

    def hand_over():
        with _array._raw_file(_array._samples(array)[0]):
            pass

    def command():
        _commands.run_raw2image(root.tk, name, raw, size, size, "i16", LEVEL, WINDOW)

    rows = {"show_array": show_array}
    if Image:
        target = ImageTk.PhotoImage("L", (size, size), master=root)

        def pillow():
            target.paste(Image.fromarray(pillow_window(np, array), "L"))

        rows["pillow"] = pillow
    rows.update({"floor": floor, "  hand-over": hand_over, "  raw2image": command})
    times = {row: [] for row in rows}
    for run in rows.values():
        run()  # warm-up: first touch of the photos' storage and the caches
    for _ in range(repeat):
        for row, run in rows.items():
            start = time.perf_counter()
            run()
            times[row].append((time.perf_counter() - start) * 1e3)
    os.unlink(raw)
    os.rmdir(shm)

    median = {row: statistics.median(t) for row, t in times.items()}
    print(f"\n{size} x {size} int16 -> {size} x {size} photo, level {LEVEL} window {WINDOW}, "
          f"{repeat} calls per row")
    for row, t in times.items():
        print(f"  {row:14s} {median[row]:8.3f} ms  (best {min(t):.3f})")
    if "pillow" in median:
        print(f"  show_array / pillow = {median['show_array'] / median['pillow']:.2f}"
              + ("  (target <= 0.70)" if size == 512 else ""))
        print(f"  pillow / floor      = {median['pillow'] / median['floor']:.2f}")
    print(f"  show_array / floor  = {median['show_array'] / median['floor']:.2f}")
    print(f"  raw2image / floor   = {median['  raw2image'] / median['floor']:.2f}")


if __name__ == "__main__":
    sys.exit(main())
