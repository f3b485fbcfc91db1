"""The README's DICOM viewer runs on a file written with pydicom: the file's
window in Hounsfield units, a right drag, the wheel and the readout."""
import json
import pathlib
import re
import subprocess
import sys

import pytest

pytest.importorskip("tkinter", reason="python3-tk is missing (Debian: apt-get install python3-tk)")
np = pytest.importorskip("numpy", reason="python3-numpy is missing (Debian: apt-get install python3-numpy)")
pydicom = pytest.importorskip("pydicom", reason="python3-pydicom is missing (Debian: apt-get install python3-pydicom)")

README = pathlib.Path(__file__).resolve().parents[2] / "README.md"

# Runs the example with mainloop replaced by what a user does: a right drag
# from (100, 100) to (150, 120), a wheel turn up, the pointer over the
# photo's centre. After each step it compares the photo with a new View of
# the samples in Hounsfield units at the status line's settings.
DRIVER = r"""
import json, runpy, sys, tkinter
import numpy as np
import phomat
example, path, stored, intercept = sys.argv[1], sys.argv[2], sys.argv[3], float(sys.argv[4])
hounsfield = np.load(stored).astype(np.float64) + intercept
result = {}


def same_as_a_new_view(photo, status, scale):
    level, window = (float(v) for v in status["text"].split()[1:4:2])
    shown = phomat.to_array(photo)
    fresh = tkinter.PhotoImage(width=shown.shape[1], height=shown.shape[0])
    phomat.View(fresh, hounsfield, level=level, window=window, scale=scale)
    return bool((shown == phomat.to_array(fresh)).all())


def user_instead_of_mainloop(self, n=0):
    self.update()
    picture, status = [w for w in self.winfo_children() if isinstance(w, tkinter.Label)]
    photo = str(picture.cget("image"))  # the example's photo, by its name
    fit = float(status["text"].split()[5])
    result["first"] = [status["text"], same_as_a_new_view(photo, status, "fit")]
    picture.event_generate("<ButtonPress-3>", x=100, y=100)
    picture.event_generate("<B3-Motion>", x=150, y=120, state=0x400)
    self.update()
    result["dragged"] = [status["text"], same_as_a_new_view(photo, status, "fit")]
    picture.event_generate("<Button-4>", x=256, y=256)
    self.update()
    result["zoomed"] = [status["text"], same_as_a_new_view(photo, status, fit * 1.25)]
    picture.event_generate("<Motion>", x=256, y=256)
    self.update()
    result["readout"] = status["text"]


tkinter.Misc.mainloop = user_instead_of_mainloop
sys.argv = [example, path]
runpy.run_path(example, run_name="__main__")
print(json.dumps(result))
"""


def write_ct(path, stored):
    """A CT slice as a scanner writes one: stored values with a rescale to
    Hounsfield units and two windows, as decimal strings."""
    from pydicom.dataset import Dataset, FileMetaDataset
    from pydicom.uid import CTImageStorage, ExplicitVRLittleEndian, generate_uid

    meta = FileMetaDataset()
    meta.MediaStorageSOPClassUID = CTImageStorage
    meta.MediaStorageSOPInstanceUID = generate_uid()
    meta.TransferSyntaxUID = ExplicitVRLittleEndian
    ds = Dataset()
    ds.file_meta = meta
    ds.is_little_endian, ds.is_implicit_VR = True, False
    ds.SOPClassUID, ds.SOPInstanceUID = CTImageStorage, meta.MediaStorageSOPInstanceUID
    ds.Modality = "CT"
    ds.Rows, ds.Columns = stored.shape
    ds.SamplesPerPixel, ds.PhotometricInterpretation = 1, "MONOCHROME2"
    ds.BitsAllocated, ds.BitsStored, ds.HighBit, ds.PixelRepresentation = 16, 16, 15, 0
    ds.RescaleIntercept, ds.RescaleSlope = "-1024", "1"
    ds.WindowCenter, ds.WindowWidth = ["40", "-600"], ["400", "1500"]
    ds.PixelData = stored.astype("<u2").tobytes()
    ds.save_as(path, write_like_original=False)


def test_the_readme_dicom_viewer_windows_zooms_and_reads_out(tmp_path, display):
    blocks = re.findall(r"```python\n(.*?)```", README.read_text(), re.S)
    example = [b for b in blocks if "pydicom" in b and "<B3-Motion>" in b]
    assert len(example) == 1, "the README should hold one DICOM viewer example"
    assert len([line for line in example[0].splitlines() if line.strip()]) <= 45, "about 40 lines"
    (tmp_path / "view_dicom.py").write_text(example[0])
    # Stored 0 .. 2047 (Hounsfield -1024 .. 1023): a ramp, so every
    # position has its own value.
    y, x = np.mgrid[0:160, 0:200]
    stored = (x * 8 + y * 3).astype(np.uint16)
    write_ct(tmp_path / "ct.dcm", stored)
    np.save(tmp_path / "stored.npy", stored)
    done = subprocess.run([sys.executable, "-c", DRIVER, str(tmp_path / "view_dicom.py"), str(tmp_path / "ct.dcm"),
                           str(tmp_path / "stored.npy"), "-1024"], capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stderr
    result = json.loads(done.stdout.splitlines()[-1])
    # Fit: 512 / 200. The file's first window; the drag adds 2 x 20 to the
    # level and 4 x 50 to the window, and reads out under the pointer:
    # (150.5, 120.5) shows source (58.8, 27.1), stored 58 x 8 + 27 x 3 = 545,
    # Hounsfield -479. The wheel zooms by 1.25 about the centre, whose
    # pixel shows (100.2, 80.2): stored 1040, Hounsfield 16.
    assert result["first"] == ["level 40  window 400  zoom 2.56", True]
    assert result["dragged"] == ["level 80  window 600  zoom 2.56  (58, 27): -479", True]
    assert result["zoomed"] == ["level 80  window 600  zoom 3.20  (100, 80): 16", True]
    assert result["readout"] == "level 80  window 600  zoom 3.20  (100, 80): 16"
