#!/usr/bin/python3
"""Times the libraries a user might pick instead of phomat on the mapping of
the phomat_bench rotation: a 2048 x 2048 RGBA image turned by 30 degrees
about its centre into 2048 x 2048, destination-to-source, one thread.

Rows: OpenCV warpAffine (nearest, bilinear, bicubic) with cv2.setNumThreads(1)
and Pillow Image.transform(AFFINE) (nearest, bilinear, bicubic). Prints one
line per row: "peer <library> <method> <ns per destination pixel>", or
"skip <library> <reason>" when the library is missing and cannot be
installed (apt-get needs root).

Usage: bench/compare_peers.py [--repeat N]
"""

import argparse
import importlib
import math
import os
import subprocess
import sys
import time

SIZE = 2048
ANGLE = 30.0
# Debian packages that provide each module.
PACKAGES = {"numpy": "python3-numpy", "cv2": "python3-opencv", "PIL": "python3-pil"}


def load(module):
    """Imports a module, installing its Debian package first when root."""
    try:
        return importlib.import_module(module), None
    except ImportError:
        pass
    package = PACKAGES[module]
    if os.geteuid() != 0:
        return None, f"{module} is missing and installing {package} needs root (apt-get install {package})"
    print(f"installing {package} with apt-get", file=sys.stderr)
    env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
    done = subprocess.run(["apt-get", "install", "-y", "-q", package], env=env,
                          stdout=subprocess.DEVNULL, stderr=subprocess.STDOUT)
    if done.returncode != 0:
        subprocess.run(["apt-get", "update", "-q"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.STDOUT)
        done = subprocess.run(["apt-get", "install", "-y", "-q", package], env=env,
                              stdout=subprocess.DEVNULL, stderr=subprocess.STDOUT)
    if done.returncode != 0:
        return None, f"apt-get install {package} failed"
    importlib.invalidate_caches()
    try:
        return importlib.import_module(module), None
    except ImportError as error:
        return None, f"{module} still missing after installing {package}: {error}"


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


def best_ns_per_pixel(run, repeat):
    run()  # first call allocates and warms the caches
    best = math.inf
    for _ in range(repeat):
        start = time.perf_counter()
        run()
        best = min(best, time.perf_counter() - start)
    return best * 1e9 / (SIZE * SIZE)


def source_pixels(np):
    """Gradients with noise, opaque: neighbours differ as in a photo."""
    rng = np.random.default_rng(12345)
    y, x = np.mgrid[0:SIZE, 0:SIZE]
    noise = rng.integers(0, 16, size=(SIZE, SIZE, 3))
    rgba = np.empty((SIZE, SIZE, 4), np.uint8)
    rgba[..., 0] = (x // 8 + noise[..., 0]) & 0xFF
    rgba[..., 1] = (y // 8 + noise[..., 1]) & 0xFF
    rgba[..., 2] = ((x + y) // 16 + noise[..., 2]) & 0xFF
    rgba[..., 3] = 255
    return rgba


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--repeat", type=int, default=5, help="timed calls per row; the best is kept")
    args = parser.parse_args()

    np, why = load("numpy")
    if np is None:
        print(f"skip numpy {why}")
        return 0
    pixels = source_pixels(np)
    a, b, c, d, e, f = mapping()

    cv2, why = load("cv2")
    if cv2 is None:
        print(f"skip opencv {why}")
    else:
        cv2.setNumThreads(1)
        matrix = np.array([[a, b, c], [d, e, f]], np.float64)
        flags = {"nearest": cv2.INTER_NEAREST, "linear": cv2.INTER_LINEAR, "cubic": cv2.INTER_CUBIC}
        for name, flag in flags.items():
            run = lambda: cv2.warpAffine(pixels, matrix, (SIZE, SIZE), flags=flag | cv2.WARP_INVERSE_MAP,
                                         borderMode=cv2.BORDER_CONSTANT, borderValue=(0, 0, 0, 0))
            print(f"peer opencv-{cv2.__version__} {name} {best_ns_per_pixel(run, args.repeat):.2f}")

    pil, why = load("PIL")
    if pil is None:
        print(f"skip pillow {why}")
    else:
        from PIL import Image
        image = Image.fromarray(pixels, "RGBA")
        filters = {"nearest": Image.NEAREST, "linear": Image.BILINEAR, "cubic": Image.BICUBIC}
        for name, resample in filters.items():
            run = lambda: image.transform((SIZE, SIZE), Image.AFFINE, (a, b, c, d, e, f), resample=resample)
            print(f"peer pillow-{pil.__version__} {name} {best_ns_per_pixel(run, args.repeat):.2f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
