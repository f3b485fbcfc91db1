#!/usr/bin/python3
"""Writes small DICOM files for the tests of viewer/lib/dicom.tcl, and reads
real ones back as an independent check.

Runs under Debian's /usr/bin/python3 with python3-pydicom (and python3-numpy
for "describe"):

    make_dicom.py write DIR < cases
        Each line of the input is "NAME key=value ..."; the file DIR/NAME is
        written. Keys (all optional):
          syntax       implicit, explicit (default), bigendian, deflated or jpeg
          rows cols    picture size (default 2 x 3)
          samples bits stored highbit signed photometric planar frames
          words        comma-separated stored words (16-bit, or bytes when
                       bits is 8), two's complement for negative numbers,
                       repeated to fill the picture
          ramp         START,STEP: word i is START + STEP * i (masked)
          slope intercept center width spacing position orientation
          instance series modality
                       the header elements; several values are joined by "/"
                       (center=40/400); a damaged number is written as
                       given, with VR LO where pydicom refuses it
          seq=1        adds sequences before the pixel data: one of defined
                       length whose item holds a nested one of undefined
                       length, and an icon sequence of undefined length whose
                       item has its own rows, columns and pixel data
          odd=1        puts a private element of odd length (3 bytes) first
                       in the data set
          unseq=1      puts first an icon sequence of VR UN and undefined
                       length, its item in implicit VR (explicit files)
          bogus=N      puts a private element first that claims N bytes
          cut=N        drops the last N bytes of the file
          nopixels=1   writes no pixel data

    make_dicom.py describe FILE OUT
        Prints what pydicom reads from FILE as a Tcl dict (rows columns
        samples bits signed slope intercept center width spacing photometric
        syntax) and writes the stored samples to OUT as 32-bit little-endian
        signed integers (RGB as bytes R, G, B).
"""

import struct
import sys
import warnings

import pydicom
from pydicom.dataset import Dataset, FileDataset, FileMetaDataset
from pydicom.encaps import encapsulate
from pydicom.filebase import DicomBytesIO
from pydicom.filewriter import write_dataset
from pydicom.sequence import Sequence
from pydicom.uid import generate_uid

SYNTAXES = {
    "implicit": "1.2.840.10008.1.2",
    "explicit": "1.2.840.10008.1.2.1",
    "deflated": "1.2.840.10008.1.2.1.99",
    "bigendian": "1.2.840.10008.1.2.2",
    "jpeg": "1.2.840.10008.1.2.4.50",
}
CT_STORAGE = "1.2.840.10008.5.1.4.1.1.2"

# Header values written as text exactly as given (so damaged ones can be
# written too): keyword, tag, VR.
TEXT_ELEMENTS = {
    "modality": (0x00080060, "CS"),
    "series": (0x0020000E, "UI"),
    "instance": (0x00200013, "IS"),
    "position": (0x00200032, "DS"),
    "orientation": (0x00200037, "DS"),
    "frames": (0x00280008, "IS"),
    "spacing": (0x00280030, "DS"),
    "center": (0x00281050, "DS"),
    "width": (0x00281051, "DS"),
    "intercept": (0x00281052, "DS"),
    "slope": (0x00281053, "DS"),
}


def pixel_bytes(opts, rows, cols, samples, bits, stored):
    count = rows * cols * samples
    mask = (1 << bits) - 1
    if "ramp" in opts:
        start, step = (int(v) for v in opts["ramp"].split(","))
        words = [(start + step * i) & mask for i in range(count)]
    else:
        given = [int(v, 0) for v in opts.get("words", "0").split(",")]
        words = [given[i % len(given)] & mask for i in range(count)]
    fmt = "<%dH" % count if bits == 16 else "<%dB" % count
    return struct.pack(fmt, *words)


def icon_dataset():
    """An icon of its own size and pixel data: none of it is the slice's."""
    icon = Dataset()
    icon.SamplesPerPixel = 1
    icon.PhotometricInterpretation = "MONOCHROME2"
    icon.Rows = 2
    icon.Columns = 2
    icon.BitsAllocated = 8
    icon.BitsStored = 8
    icon.HighBit = 7
    icon.PixelRepresentation = 0
    icon.PixelData = b"\x01\x02\x03\x04"
    icon["PixelData"].VR = "OB"
    return icon


def un_sequence():
    """The bytes of an icon sequence as VR UN of undefined length: its
    content is written in implicit VR, as such a sequence must be."""
    buf = DicomBytesIO()
    buf.is_little_endian = True
    buf.is_implicit_VR = True
    write_dataset(buf, icon_dataset())
    item = (struct.pack("<HHI", 0xFFFE, 0xE000, 0xFFFFFFFF) + buf.getvalue()
            + struct.pack("<HHI", 0xFFFE, 0xE00D, 0))
    return (struct.pack("<HH2sHI", 0x0088, 0x0200, b"UN", 0, 0xFFFFFFFF) + item
            + struct.pack("<HHI", 0xFFFE, 0xE0DD, 0))


def add_sequences(ds):
    # Defined length, with a nested sequence of undefined length inside.
    inner = Dataset()
    inner.ReferencedSOPClassUID = CT_STORAGE
    inner.ReferencedSOPInstanceUID = generate_uid()
    nested = Sequence([inner])
    item = Dataset()
    item.ReferencedSOPClassUID = CT_STORAGE
    item.ReferencedSOPInstanceUID = generate_uid()
    item.SourceImageSequence = nested
    item["SourceImageSequence"].is_undefined_length = True
    inner.is_undefined_length_sequence_item = True
    ds.ReferencedImageSequence = Sequence([item])
    ds["ReferencedImageSequence"].is_undefined_length = False
    icon = icon_dataset()
    icon.is_undefined_length_sequence_item = True
    ds.IconImageSequence = Sequence([icon])
    ds["IconImageSequence"].is_undefined_length = True


def write_case(path, opts):
    syntax = SYNTAXES[opts.get("syntax", "explicit")]
    implicit = syntax == SYNTAXES["implicit"]
    rows = int(opts.get("rows", 2))
    cols = int(opts.get("cols", 3))
    samples = int(opts.get("samples", 1))
    bits = int(opts.get("bits", 16))
    stored = int(opts.get("stored", bits))

    meta = FileMetaDataset()
    meta.MediaStorageSOPClassUID = CT_STORAGE
    meta.MediaStorageSOPInstanceUID = generate_uid()
    meta.TransferSyntaxUID = syntax
    ds = FileDataset(path, {}, file_meta=meta, preamble=b"\0" * 128)
    ds.is_little_endian = syntax != SYNTAXES["bigendian"]
    ds.is_implicit_VR = implicit
    ds.SOPClassUID = CT_STORAGE
    ds.SOPInstanceUID = meta.MediaStorageSOPInstanceUID
    ds.Modality = "CT"
    ds.SeriesInstanceUID = "1.2.3.4"
    ds.SamplesPerPixel = samples
    ds.PhotometricInterpretation = opts.get(
        "photometric", "RGB" if samples == 3 else "MONOCHROME2")
    if samples == 3 or "planar" in opts:
        ds.PlanarConfiguration = int(opts.get("planar", 0))
    ds.Rows = rows
    ds.Columns = cols
    ds.BitsAllocated = bits
    ds.BitsStored = stored
    ds.HighBit = int(opts.get("highbit", stored - 1))
    ds.PixelRepresentation = int(opts.get("signed", 0))
    for key, (tag, vr) in TEXT_ELEMENTS.items():
        if key in opts:
            text = opts[key].replace("/", "\\")
            try:
                ds.add_new(tag, vr, text)
            except ValueError:
                # pydicom refuses a damaged number; as LO it is written as
                # given (the reader goes by the tag, not the VR).
                ds.add_new(tag, "LO", text)
    if opts.get("seq") == "1":
        add_sequences(ds)
    if opts.get("nopixels") != "1":
        data = pixel_bytes(opts, rows, cols, samples, bits, stored)
        if syntax == SYNTAXES["jpeg"]:
            ds.PixelData = encapsulate([b"\xff\xd8\xff\xd9"])
            ds["PixelData"].is_undefined_length = True
        else:
            ds.PixelData = data
        ds["PixelData"].VR = "OW" if bits == 16 else "OB"
    ds.save_as(path, write_like_original=False)

    if "odd" in opts or "bogus" in opts or "unseq" in opts:
        with open(path, "rb") as f:
            raw = f.read()
        # The meta group ends where its group length says.
        (group_length,) = struct.unpack_from("<I", raw, 140)
        at = 144 + group_length
        if "unseq" in opts:
            element = un_sequence()
        else:
            if "odd" in opts:
                value = b"abc"
                length = 3
            else:
                value = b""
                length = int(opts["bogus"])
            if implicit:
                element = struct.pack("<HHI", 0x0009, 0x0010, length) + value
            else:
                element = struct.pack("<HH2sHI", 0x0009, 0x0010, b"OB", 0, length) + value
        with open(path, "wb") as f:
            f.write(raw[:at] + element + raw[at:])
    if "cut" in opts:
        with open(path, "rb") as f:
            raw = f.read()
        with open(path, "wb") as f:
            f.write(raw[:len(raw) - int(opts["cut"])])


def tcl_list(values):
    return "{" + " ".join(str(float(v)) for v in values) + "}"


def describe(path, out):
    ds = pydicom.dcmread(path)
    first = lambda v: v[0] if isinstance(v, pydicom.multival.MultiValue) else v
    fields = {
        "rows": ds.Rows,
        "columns": ds.Columns,
        "samples": ds.SamplesPerPixel,
        "bits": ds.BitsAllocated,
        "signed": ds.PixelRepresentation,
        "slope": float(ds.get("RescaleSlope", 1.0)),
        "intercept": float(ds.get("RescaleIntercept", 0.0)),
        "center": float(first(ds.WindowCenter)) if "WindowCenter" in ds else "{}",
        "width": float(first(ds.WindowWidth)) if "WindowWidth" in ds else "{}",
        "spacing": tcl_list(ds.PixelSpacing) if "PixelSpacing" in ds else "{}",
        "photometric": ds.PhotometricInterpretation,
        "syntax": ds.file_meta.TransferSyntaxUID,
    }
    print(" ".join("%s %s" % item for item in fields.items()))
    pixels = ds.pixel_array
    with open(out, "wb") as f:
        if ds.SamplesPerPixel == 3:
            f.write(pixels.astype("uint8").tobytes())
        else:
            f.write(pixels.astype("<i4").tobytes())


def main(argv):
    # Damaged values are written on purpose; pydicom's warnings about them
    # would only be noise on stderr.
    warnings.simplefilter("ignore")
    if len(argv) == 3 and argv[1] == "write":
        for line in sys.stdin:
            words = line.split()
            if not words or words[0].startswith("#"):
                continue
            opts = dict(word.split("=", 1) for word in words[1:])
            write_case("%s/%s" % (argv[2], words[0]), opts)
        return 0
    if len(argv) == 4 and argv[1] == "describe":
        describe(argv[2], argv[3])
        return 0
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
