#!/usr/bin/python3
"""phomat as a package of Python's Tk: tkinter loads it with package require
and calls both commands through root.tk.call, then reads the pixels back.

    /usr/bin/python3 tkinter_client.py [BUILD_DIR]

BUILD_DIR (the directory holding pkgIndex.tcl) goes first on Tcl's auto_path;
without it the package is found through TCLLIBPATH or the installed copy.
The test starts an Xvfb of its own (or uses PHOMAT_TEST_DISPLAY). Without tkinter (Debian
package python3-tk) it prints a line starting with SKIPPED and exits 0.
"""
import os
import struct
import sys
import tempfile
import unittest

from xdisplay import x_display

try:
    import tkinter
except ImportError:
    print("SKIPPED: python3-tk is missing (Debian: apt-get install python3-tk)")
    sys.exit(0)

BUILD_DIR = None


class TkinterClient(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.root = tkinter.Tk()
        cls.root.withdraw()
        if BUILD_DIR:
            path = cls.root.tk.splitlist(cls.root.tk.call("set", "auto_path"))
            cls.root.tk.call("set", "auto_path", (BUILD_DIR,) + tuple(path))
        cls.version = cls.root.tk.call("package", "require", "phomat")
        cls.scratch = tempfile.TemporaryDirectory()

    @classmethod
    def tearDownClass(cls):
        cls.scratch.cleanup()
        cls.root.destroy()

    def call(self, *words):
        return self.root.tk.call(*words)

    def photo(self, width, height):
        return tkinter.PhotoImage(master=self.root, width=width, height=height)

    def pixel(self, photo, x, y):
        """(r, g, b, transparent) of one pixel, as Tk reports it."""
        r, g, b = (int(v) for v in self.root.tk.splitlist(photo.get(x, y)))
        return (r, g, b, bool(photo.transparency_get(x, y)))

    def raw_file(self, name, samples):
        path = os.path.join(self.scratch.name, name)
        with open(path, "wb") as f:
            f.write(struct.pack("<%dh" % len(samples), *samples))
        return path

    def test_package_loads_with_both_commands(self):
        self.assertEqual(self.version, "0.1")
        commands = self.root.tk.splitlist(self.call("info", "commands", "::phomat::*"))
        self.assertEqual(sorted(commands), ["::phomat::raw2image", "::phomat::transform"])

    def test_raw2image_windows_16_bit_samples(self):
        # Level 40, width 400: the ramp starts at -160 and climbs 255/400
        # per value, so 0 gives 102 and 100 gives 165. 255/400 is not exact
        # in binary: 240 still gives 254, 241 the first 255.
        samples = [-1000, -160, -100, 0, 40, 100, 240, 241]
        expected = [0, 0, 38, 102, 127, 165, 254, 255]
        path = self.raw_file("ramp.raw", samples)
        photo = self.photo(4, 2)
        result = self.call("::phomat::raw2image", photo, "-file", path, "-width", 4,
                           "-height", 2, "-pformat", "i16", "-wl", 40, "-ww", 400)
        self.assertEqual(result, "")
        got = [self.pixel(photo, i % 4, i // 4) for i in range(8)]
        self.assertEqual(got, [(g, g, g, False) for g in expected])

    def test_transform_mirrors_about_the_destination_centre(self):
        # Three distinct columns; mirrored, column c shows source column
        # 3 - c, and column 0 samples x = 3, past the source: transparent.
        source = self.photo(3, 1)
        source.put("{#ff0000 #00ff00 #0000ff}", to=(0, 0))
        target = self.photo(3, 1)
        self.call("::phomat::transform", source, target, "-mirror", "h")
        self.assertEqual([self.pixel(target, x, 0) for x in range(3)],
                         [(0, 0, 0, True), (0, 0, 255, False), (0, 255, 0, False)])

    def test_transform_copies_into_an_empty_destination(self):
        # An empty destination takes the source's size; with no options the
        # copy is exact, transparency included.
        source = self.photo(2, 2)
        source.put("{#ff0000 #00ff00} {#0000ff #ffffff}", to=(0, 0))
        source.transparency_set(1, 1, True)
        target = tkinter.PhotoImage(master=self.root)
        self.call("::phomat::transform", source, target)
        self.assertEqual((target.width(), target.height()), (2, 2))
        self.assertEqual([self.pixel(target, x, y) for y in range(2) for x in range(2)],
                         [self.pixel(source, x, y) for y in range(2) for x in range(2)])
        self.assertEqual(self.pixel(target, 0, 0), (255, 0, 0, False))
        self.assertTrue(self.pixel(target, 1, 1)[3])

    def test_errors_arrive_as_tcl_errors(self):
        photo = self.photo(2, 2)
        with self.assertRaises(tkinter.TclError) as caught:
            self.call("::phomat::raw2image", photo, "-file", "x", "-width", 2,
                      "-height", 2, "-pformat", "I16")
        self.assertEqual(str(caught.exception), "unknown pixel format [I16].")
        with self.assertRaises(tkinter.TclError) as caught:
            self.call("::phomat::transform", photo)
        self.assertEqual(str(caught.exception), "insufficient parameters.")


def main():
    global BUILD_DIR
    if len(sys.argv) > 1:
        BUILD_DIR = os.path.abspath(sys.argv.pop(1))
    with x_display():
        program = unittest.main(exit=False, verbosity=2)
    sys.exit(0 if program.result.wasSuccessful() else 1)


if __name__ == "__main__":
    main()
