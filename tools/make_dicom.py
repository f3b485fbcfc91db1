#!/usr/bin/python3
"""Writes small DICOM files for the tests of viewer/lib/dicom.tcl, compresses
them as scanners and archives do, and reads files back as an independent
check.

Runs under Debian's /usr/bin/python3 with python3-pydicom and python3-numpy;
"compress" and "decode" also need GDCM (python3-gdcm, and gdcmconv from
libgdcm-tools):

    make_dicom.py write DIR < cases
        Each line of the input is "NAME key=value ..."; the file DIR/NAME is
        written. Values are URL-quoted where they must hold spaces or
        control characters (%20, %1B). Keys (all optional):
          syntax       implicit, explicit (default), bigendian, deflated,
                       jpeg or mpeg2 (a fake JPEG Baseline or MPEG2 file:
                       its fragment is no picture)
          rows cols    picture size (default 2 x 3)
          samples bits stored highbit signed photometric planar frames
                       frames=N (a whole number) writes N frames of samples
          words        comma-separated stored words (16-bit, or bytes when
                       bits is 8), two's complement for negative numbers,
                       repeated to fill the picture
          ramp         START,STEP: word i is START + STEP * i (masked)
          pad=N        N zero bytes after the samples in the pixel data
          short=N      the pixel data without the last N bytes of samples
          slope intercept center width spacing position orientation
          instance series modality description number thickness between
          patient patientid studydate studydescription sop charset
                       the header elements; several values are joined by "/"
                       (center=40/400); a damaged number is written as
                       given, with VR LO where pydicom refuses it
          sh.KEY=V     the functional groups of an Enhanced file: KEY in the
          pf.KEY=V;V.. shared group (sh.) or one value per frame (pf.),
                       KEY one of spacing thickness between position
                       orientation slope intercept center width
          seq=1        adds sequences before the pixel data: one of defined
                       length whose item holds a nested one of undefined
                       length, and an icon sequence of undefined length whose
                       item has its own rows, columns and pixel data
          odd=1        puts a private element of odd length (3 bytes) first
                       in the data set
          unseq=1      puts first an icon sequence of VR UN and undefined
                       length, its item in implicit VR (explicit files)
          bogus=N      puts a private element first that claims N bytes
          empties=N    puts N empty private elements first
          filler=N     puts a private element of N bytes first
          cut=N        drops the last N bytes of the file
          nopixels=1   writes no pixel data
          bare=1       no preamble and no "DICM" (the meta group first)
          bare=2       no preamble, no marker and no meta group: the data
                       set alone

    make_dicom.py compress SRC DST HOW
        Writes SRC again compressed as HOW: jpeg-baseline, jpeg-extended,
        jpeg-lossless (process 14), jpeg-lossless-sv1, jpegls, jpegls-near,
        j2k, j2k-lossy, rle, deflated; or uncompressed (explicit VR little
        endian), the samples as GDCM's library decodes SRC. Fails unless DST
        is in that syntax.

    make_dicom.py describe FILE OUT
        Prints what pydicom reads from FILE as a Tcl dict (rows columns
        samples bits signed slope intercept center width spacing photometric
        syntax frames) and writes the stored samples of every frame to OUT
        as 32-bit little-endian signed integers (colour as bytes R, G, B,
        YBR converted to RGB).

    make_dicom.py decode FILE OUT
        Writes the samples as GDCM's own library decodes them (python3-gdcm),
        the same way as describe: the reference for lossy syntaxes.
"""

import struct
import subprocess
import sys
import urllib.parse
import warnings

import numpy
import pydicom
from pydicom.dataset import Dataset, FileDataset, FileMetaDataset
from pydicom.encaps import encapsulate
from pydicom.filebase import DicomBytesIO
from pydicom.filewriter import write_dataset
from pydicom.pixel_data_handlers.util import convert_color_space
from pydicom.sequence import Sequence
from pydicom.uid import generate_uid

SYNTAXES = {
    "implicit": "1.2.840.10008.1.2",
    "explicit": "1.2.840.10008.1.2.1",
    "deflated": "1.2.840.10008.1.2.1.99",
    "bigendian": "1.2.840.10008.1.2.2",
    "jpeg": "1.2.840.10008.1.2.4.50",
    "mpeg2": "1.2.840.10008.1.2.4.100",
}
# The syntaxes written with a fake fragment (no picture in it).
FAKE_FRAGMENT = ("jpeg", "mpeg2")
CT_STORAGE = "1.2.840.10008.5.1.4.1.1.2"
ENHANCED_CT_STORAGE = "1.2.840.10008.5.1.4.1.1.2.1"

# Header values written as text exactly as given (so damaged ones can be
# written too): keyword, tag, VR.
TEXT_ELEMENTS = {
    "charset": (0x00080005, "CS"),
    "studydate": (0x00080020, "DA"),
    "modality": (0x00080060, "CS"),
    "studydescription": (0x00081030, "LO"),
    "description": (0x0008103E, "LO"),
    "patient": (0x00100010, "PN"),
    "patientid": (0x00100020, "LO"),
    "thickness": (0x00180050, "DS"),
    "between": (0x00180088, "DS"),
    "series": (0x0020000E, "UI"),
    "number": (0x00200011, "IS"),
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

# Python's codecs of the character sets the tests write.
CODECS = {"ISO_IR 192": "utf-8", "ISO_IR 100": "latin-1"}

# The functional group macros: key -> (macro sequence keyword, element tag).
GROUP_VALUES = {
    "spacing": ("PixelMeasuresSequence", "spacing"),
    "thickness": ("PixelMeasuresSequence", "thickness"),
    "between": ("PixelMeasuresSequence", "between"),
    "position": ("PlanePositionSequence", "position"),
    "orientation": ("PlaneOrientationSequence", "orientation"),
    "slope": ("PixelValueTransformationSequence", "slope"),
    "intercept": ("PixelValueTransformationSequence", "intercept"),
    "center": ("FrameVOILUTSequence", "center"),
    "width": ("FrameVOILUTSequence", "width"),
}

# How "compress" makes each syntax: the gdcmconv options, or the name of a
# GDCM transfer syntax for its Python module; and the UID it must give.
COMPRESSIONS = {
    "jpeg-baseline": (["-J", "--lossy"], "1.2.840.10008.1.2.4.50"),
    "jpeg-extended": (["-J", "--lossy"], "1.2.840.10008.1.2.4.51"),
    "jpeg-lossless": ("JPEGLosslessProcess14", "1.2.840.10008.1.2.4.57"),
    "jpeg-lossless-sv1": (["-J"], "1.2.840.10008.1.2.4.70"),
    "jpegls": (["-L"], "1.2.840.10008.1.2.4.80"),
    "jpegls-near": (["-L", "--lossy", "-e", "2"], "1.2.840.10008.1.2.4.81"),
    "j2k": (["-K"], "1.2.840.10008.1.2.4.90"),
    "j2k-lossy": (["-K", "--lossy"], "1.2.840.10008.1.2.4.91"),
    "rle": (["-R"], "1.2.840.10008.1.2.5"),
    "deflated": (["-d"], "1.2.840.10008.1.2.1.99"),
    # GDCM's library decoding any of them, written as the samples are.
    "uncompressed": ("ExplicitVRLittleEndian", "1.2.840.10008.1.2.1"),
}


def frame_count(opts):
    try:
        return max(1, int(opts.get("frames", "1")))
    except ValueError:
        return 1


def pixel_bytes(opts, rows, cols, samples, bits, photometric, big_endian):
    per_pixel = 2 if photometric == "YBR_FULL_422" else samples
    count = rows * cols * per_pixel * frame_count(opts)
    mask = (1 << bits) - 1
    if "ramp" in opts:
        start, step = (int(v) for v in opts["ramp"].split(","))
        words = (start + step * numpy.arange(count, dtype=numpy.int64)) & mask
    else:
        given = numpy.array([int(v, 0) for v in opts.get("words", "0").split(",")],
                            dtype=numpy.int64) & mask
        words = numpy.resize(given, count)
    # pydicom writes the value as given: 16-bit words in the file's order.
    data = words.astype((">u2" if big_endian else "<u2") if bits == 16 else "u1").tobytes()
    data = data[:len(data) - int(opts.get("short", 0))]
    return data + b"\0" * int(opts.get("pad", 0))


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


def add_text(ds, key, text):
    tag, vr = TEXT_ELEMENTS[key]
    text = text.replace("/", "\\")
    try:
        ds.add_new(tag, vr, text)
    except ValueError:
        # pydicom refuses a damaged number; as LO it is written as given
        # (the reader goes by the tag, not the VR).
        ds.add_new(tag, "LO", text)


def group_item(values):
    """One functional group item holding the macros of values (key ->
    text)."""
    item = Dataset()
    for key, text in values.items():
        macro, element = GROUP_VALUES[key]
        if macro not in item:
            setattr(item, macro, Sequence([Dataset()]))
        add_text(getattr(item, macro)[0], element, text)
    return item


def add_groups(ds, opts):
    shared = {k[3:]: v for k, v in opts.items() if k.startswith("sh.")}
    per_frame = {k[3:]: v.split(";") for k, v in opts.items() if k.startswith("pf.")}
    if shared:
        ds.SharedFunctionalGroupsSequence = Sequence([group_item(shared)])
    if per_frame:
        count = max(len(v) for v in per_frame.values())
        ds.PerFrameFunctionalGroupsSequence = Sequence([
            group_item({k: v[i] for k, v in per_frame.items() if i < len(v)})
            for i in range(count)])


def write_case(path, opts):
    syntax = SYNTAXES[opts.get("syntax", "explicit")]
    implicit = syntax == SYNTAXES["implicit"]
    rows = int(opts.get("rows", 2))
    cols = int(opts.get("cols", 3))
    samples = int(opts.get("samples", 1))
    bits = int(opts.get("bits", 16))
    stored = int(opts.get("stored", bits))
    photometric = opts.get("photometric", "RGB" if samples == 3 else "MONOCHROME2")
    enhanced = any(k.startswith(("sh.", "pf.")) for k in opts)

    meta = FileMetaDataset()
    meta.MediaStorageSOPClassUID = ENHANCED_CT_STORAGE if enhanced else CT_STORAGE
    meta.MediaStorageSOPInstanceUID = opts.get("sop", generate_uid())
    meta.TransferSyntaxUID = syntax
    bare = opts.get("bare")
    ds = FileDataset(path, {}, file_meta=meta,
                     preamble=None if bare else b"\0" * 128)
    ds.is_little_endian = syntax != SYNTAXES["bigendian"]
    ds.is_implicit_VR = implicit
    ds.SOPClassUID = meta.MediaStorageSOPClassUID
    ds.SOPInstanceUID = meta.MediaStorageSOPInstanceUID
    ds.Modality = "CT"
    ds.SeriesInstanceUID = "1.2.3.4"
    ds.SamplesPerPixel = samples
    ds.PhotometricInterpretation = photometric
    if samples == 3 or "planar" in opts:
        ds.PlanarConfiguration = int(opts.get("planar", 0))
    ds.Rows = rows
    ds.Columns = cols
    ds.BitsAllocated = bits
    ds.BitsStored = stored
    ds.HighBit = int(opts.get("highbit", stored - 1))
    ds.PixelRepresentation = int(opts.get("signed", 0))
    for key in TEXT_ELEMENTS:
        if key in opts and key != "sop":
            add_text(ds, key, opts[key])
    add_groups(ds, opts)
    if opts.get("seq") == "1":
        add_sequences(ds)
    if opts.get("nopixels") != "1":
        data = pixel_bytes(opts, rows, cols, samples, bits, photometric,
                           not ds.is_little_endian)
        if syntax in (SYNTAXES[name] for name in FAKE_FRAGMENT):
            ds.PixelData = encapsulate([b"\xff\xd8\xff\xd9"])
            ds["PixelData"].is_undefined_length = True
        else:
            ds.PixelData = data
        ds["PixelData"].VR = "OW" if bits == 16 else "OB"
    if bare == "2":
        ds.file_meta = FileMetaDataset()
    ds.save_as(path, write_like_original=bool(bare))

    if any(k in opts for k in ("odd", "bogus", "unseq", "empties", "filler")):
        with open(path, "rb") as f:
            raw = f.read()
        # The meta group ends where its group length says.
        (group_length,) = struct.unpack_from("<I", raw, 140)
        at = 144 + group_length
        if "unseq" in opts:
            element = un_sequence()
        elif "empties" in opts:
            count = int(opts["empties"])
            one = (struct.pack("<HHI", 0x0009, 0x1000, 0) if implicit
                   else struct.pack("<HH2sH", 0x0009, 0x1000, b"LO", 0))
            element = one * count
        else:
            if "odd" in opts:
                value = b"abc"
                length = 3
            elif "filler" in opts:
                length = int(opts["filler"])
                value = b"\0" * length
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


def compress(src, dst, how):
    way, uid = COMPRESSIONS[how]
    if isinstance(way, list):
        subprocess.run(["gdcmconv", *way, "-i", src, "-o", dst], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    else:
        import gdcm
        reader = gdcm.ImageReader()
        reader.SetFileName(src)
        if not reader.Read():
            raise SystemExit("GDCM cannot read %s" % src)
        change = gdcm.ImageChangeTransferSyntax()
        change.SetTransferSyntax(gdcm.TransferSyntax(getattr(gdcm.TransferSyntax, way)))
        change.SetInput(reader.GetImage())
        if not change.Change():
            raise SystemExit("GDCM cannot write %s as %s" % (src, how))
        writer = gdcm.ImageWriter()
        writer.SetFileName(dst)
        writer.SetFile(reader.GetFile())
        writer.SetImage(change.GetOutput())
        if not writer.Write():
            raise SystemExit("GDCM cannot write %s" % dst)
    got = pydicom.dcmread(dst, stop_before_pixels=True).file_meta.TransferSyntaxUID
    if got != uid:
        raise SystemExit("%s came out as %s, not %s" % (dst, got, uid))


def tcl_list(values):
    return "{" + " ".join(str(float(v)) for v in values) + "}"


def write_samples(out, pixels, samples, photometric):
    """Stored samples as describe writes them: colour as RGB bytes."""
    with open(out, "wb") as f:
        if samples == 3:
            if photometric.startswith("YBR"):
                pixels = convert_color_space(pixels, "YBR_FULL", "RGB")
            f.write(pixels.astype("uint8").tobytes())
        else:
            f.write(pixels.astype("<i4").tobytes())


def describe(path, out):
    # force: a data set without the preamble and meta group is read too;
    # pydicom found how it is written, which its pixel handler needs told.
    ds = pydicom.dcmread(path, force=True)
    if "TransferSyntaxUID" not in ds.file_meta:
        ds.file_meta.TransferSyntaxUID = (
            pydicom.uid.ImplicitVRLittleEndian if ds.is_implicit_VR else
            pydicom.uid.ExplicitVRLittleEndian if ds.is_little_endian else
            pydicom.uid.ExplicitVRBigEndian)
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
        "frames": int(ds.get("NumberOfFrames", 1)),
    }
    print(" ".join("%s %s" % item for item in fields.items()))
    # pydicom gives YBR_FULL_422 samples already widened to YBR_FULL.
    write_samples(out, ds.pixel_array, ds.SamplesPerPixel, ds.PhotometricInterpretation)


def decode(path, out):
    import gdcm
    reader = gdcm.ImageReader()
    reader.SetFileName(path)
    if not reader.Read():
        raise SystemExit("GDCM cannot read %s" % path)
    image = reader.GetImage()
    pixel = image.GetPixelFormat()
    samples = pixel.GetSamplesPerPixel()
    dtype = {(8, 0): "u1", (8, 1): "i1", (16, 0): "<u2", (16, 1): "<i2"}[
        (pixel.GetBitsAllocated(), pixel.GetPixelRepresentation())]
    # The bindings hand the buffer over as text with the bytes escaped.
    data = image.GetBuffer().encode("utf-8", "surrogateescape")
    pixels = numpy.frombuffer(data, dtype=dtype)
    if samples == 3:
        pixels = pixels.reshape(-1, 3)
        if image.GetPlanarConfiguration() == 1:
            rows, cols = image.GetDimension(1), image.GetDimension(0)
            planes = pixels.reshape(-1, 3, rows * cols)
            pixels = planes.transpose(0, 2, 1).reshape(-1, 3)
    elif pixel.GetBitsStored() < pixel.GetBitsAllocated():
        # The bits above the stored ones are not the sample's.
        shift = pixel.GetBitsAllocated() - pixel.GetBitsStored()
        pixels = (pixels.astype(numpy.int32) << shift).astype(dtype) >> shift
    photometric = str(image.GetPhotometricInterpretation()).strip()
    write_samples(out, pixels, samples, photometric)


def main(argv):
    # Damaged values are written on purpose; pydicom's warnings about them
    # would only be noise on stderr.
    warnings.simplefilter("ignore")
    if len(argv) == 3 and argv[1] == "write":
        for line in sys.stdin:
            words = line.split()
            if not words or words[0].startswith("#"):
                continue
            quoted = dict(word.split("=", 1) for word in words[1:])
            # Quoted bytes are text in the file's character set, which
            # pydicom then writes as those same bytes.
            codec = CODECS.get(urllib.parse.unquote(quoted.get("charset", "")), "latin-1")
            opts = {key: urllib.parse.unquote_to_bytes(value).decode(codec)
                    for key, value in quoted.items()}
            write_case("%s/%s" % (argv[2], words[0]), opts)
        return 0
    if len(argv) == 5 and argv[1] == "compress":
        compress(argv[2], argv[3], argv[4])
        return 0
    if len(argv) == 4 and argv[1] == "describe":
        describe(argv[2], argv[3])
        return 0
    if len(argv) == 4 and argv[1] == "decode":
        decode(argv[2], argv[3])
        return 0
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
