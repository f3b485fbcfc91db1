#!/usr/bin/python3
"""Times phomat's array routes against the way tkinter programs do the same
without phomat: numpy window/level to 8-bit gray, PIL.Image.fromarray (and
resize) and ImageTk.PhotoImage.paste. One process, one thread, the rows of a
case interleaved call by call; medians, and ratios of medians.

Cases (ms per call, median of the timed calls, best in brackets):
  int16 512^2 -> 512^2     show_array(photo, slice, level, window)
  int16 2048^2 -> 2048^2   the same
  float32 512^2 -> 512^2   the same on float32 samples: the slice's integers,
                           and the slice plus a fraction of noise
      peer: numpy window + Image.fromarray(gray, "L") + PhotoImage.paste
  to_array 2048^2          phomat.to_array(photo)
      peer: numpy's copy of an array of the same bytes (H x W x 4 uint8)
  view 512^2 -> 1024^2     view.update(level=...) of a View with linear
                           interpolation at scale 2
      peer: numpy window + fromarray + resize(BILINEAR) + paste
Each case also times Tk's own copy of the result ("photo copy photo"), what
Tk charges for taking a photo of that content, which both routes pay.
The level alternates between two values call by call, so that every call
does the window's work.

Usage: bench/show_array.py [--build DIR] [--repeat N]
DIR is a build directory whose python/ holds the staged package (default
build-perf beside bench/). It starts a private Xvfb. Without Pillow's
ImageTk (Debian: python3-pil, python3-pil.imagetk) the peer rows are
skipped with a line that says so.
"""

import argparse
import os
import statistics
import sys
import time

LEVELS, WINDOW = (40, 41), 400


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


def numpy_window(np, array, level):
    """The usual numpy window: (v - (level - width/2)) * 255 / width, clipped."""
    low = level - WINDOW / 2
    return np.clip((array.astype(np.float32) - low) * (255.0 / WINDOW), 0, 255).astype(np.uint8)


class Case:
    """Rows timed side by side; each row is a function of the call number."""

    def __init__(self, title, target):
        self.title, self.target, self.rows = title, target, {}

    def run(self, repeat):
        for row in self.rows.values():
            row(-1)  # warm-up (first touch of the storage and caches), with the other level
        times = {name: [] for name in self.rows}
        for call in range(repeat):
            for name, row in self.rows.items():
                start = time.perf_counter()
                row(call)
                times[name].append((time.perf_counter() - start) * 1e3)
        median = {name: statistics.median(t) for name, t in times.items()}
        print(f"\n{self.title}, {repeat} calls per row")
        for name, t in times.items():
            print(f"  {name:12s} {median[name]:8.3f} ms  (best {min(t):.3f})")
        names = list(self.rows)
        if "peer" in median:
            print(f"  {names[0]} / peer = {median[names[0]] / median['peer']:.2f}  (target <= {self.target:.2f})")
        if "tk floor" in median:
            print(f"  {names[0]} / tk floor = {median[names[0]] / median['tk floor']:.2f}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    here = os.path.dirname(os.path.abspath(__file__))
    parser.add_argument("--build", default=os.path.join(os.path.dirname(here), "build-perf"))
    parser.add_argument("--repeat", type=int, default=41, help="timed calls per row")
    args = parser.parse_args()
    sys.path.insert(0, os.path.join(os.path.abspath(args.build), "python"))
    sys.path.insert(0, os.path.join(os.path.dirname(here), "tests", "python"))

    import numpy as np
    import tkinter
    import phomat
    from xdisplay import x_display
    try:
        from PIL import Image, ImageTk
        pillow = getattr(Image, "__version__", "?")
    except ImportError as error:
        Image = ImageTk = None
        print(f"skip the peer rows: {error} (Debian: python3-pil, python3-pil.imagetk)")

    with x_display():
        root = tkinter.Tk()
        root.withdraw()
        print(f"phomat {phomat.__version__} from {os.path.dirname(phomat.__file__)}, Tk "
              f"{root.tk.call('info', 'patchlevel')}, numpy {np.__version__}"
              + (f", Pillow {pillow}" if Image else ""))

        def photo(size):
            return tkinter.PhotoImage(master=root, width=size, height=size)

        def tk_floor(case, shown):
            case.rows["tk floor"] = lambda call: root.tk.call(shown.name, "copy", shown.name)

        noise = np.random.default_rng(0).random((512, 512), np.float32)
        arrays = (("int16", ct_slice(np, 512), 0.5), ("int16", ct_slice(np, 2048), 0.5),
                  ("float32 integers", ct_slice(np, 512).astype(np.float32), 0.7),
                  ("float32 reals", ct_slice(np, 512) + noise, 0.7))
        for name, array, target in arrays:
            size = array.shape[0]
            case = Case(f"show_array {name} {size}^2 -> {size}^2", target)
            shown = photo(size)
            case.rows["show_array"] = lambda call, a=array, p=shown: phomat.show_array(
                p, a, level=LEVELS[call % 2], window=WINDOW)
            if Image:
                pasted = ImageTk.PhotoImage("L", (size, size), master=root)
                case.rows["peer"] = lambda call, a=array, p=pasted: p.paste(
                    Image.fromarray(numpy_window(np, a, LEVELS[call % 2]), "L"))
            tk_floor(case, shown)
            case.run(args.repeat)

        size = 2048
        full = photo(size)
        phomat.show_array(full, ct_slice(np, size), level=40, window=WINDOW)
        same_bytes = np.ascontiguousarray(np.broadcast_to(ct_slice(np, size)[..., None], (size, size, 2)))
        same_bytes = same_bytes.view(np.uint8).reshape(size, size, 4)
        case = Case(f"to_array {size}^2 photo", 2.0)
        case.rows["to_array"] = lambda call: phomat.to_array(full)
        case.rows["peer"] = lambda call: same_bytes.copy()
        case.run(args.repeat)

        array = ct_slice(np, 512)
        viewed = photo(1024)
        view = phomat.View(viewed, array, level=40, window=WINDOW, scale=2.0, interpolation="linear")
        case = Case("view.update(level) int16 512^2 -> 1024^2, linear", 0.7)
        case.rows["view.update"] = lambda call: view.update(level=LEVELS[call % 2])
        if Image:
            resized = ImageTk.PhotoImage("L", (1024, 1024), master=root)
            case.rows["peer"] = lambda call: resized.paste(
                Image.fromarray(numpy_window(np, array, LEVELS[call % 2]), "L").resize((1024, 1024),
                                                                                         Image.BILINEAR))
        tk_floor(case, viewed)
        case.run(args.repeat)
        root.destroy()
    return 0


if __name__ == "__main__":
    sys.exit(main())
