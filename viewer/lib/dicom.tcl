# dicom.tcl: reads DICOM files for phomat-view, in plain Tcl; what it cannot
# decode itself (compressed and big-endian pixel data) goes through GDCM's
# gdcmconv. It knows nothing of the viewer: where it must write files it is
# given a private directory, and creates its files there exclusively.
#
# ---------------------------------------------------------------- interface
#
# Files and frames
#   dicom::probe path        1 for a DICOM file: the "DICM" marker at byte
#                            128, or a data set from byte 0 (no preamble)
#   dicom::header path       the slice dict of the file's first frame, for
#                            every transfer syntax it knows; "decode" names
#                            the syntax when the pixels need gdcmconv
#   dicom::read path         the same, but refuses a file whose pixels need
#                            decoding or that holds several frames (for a
#                            caller that shows single uncompressed frames)
#   dicom::frames info       the slice dicts of every frame of info's file,
#                            each with its own values where the file gives
#                            them per frame (Enhanced CT/MR functional groups)
#
# Folders
#   dicom::scan dir ?-recursive 0|1? ?-progress cmd?
#                            an index of the DICOM images in a folder (below
#                            it too, by default): see "The folder index";
#                            cmd is called with {} after each entry of the
#                            walk, then with the fraction of the files read
#                            after each file
#   dicom::seriesSlices index n
#                            the slice dicts of series n (from 0) of an
#                            index, in order; refuses slices of mixed sizes
#   dicom::around path ?index?  where a file opened alone lies in its series:
#                            dict index (index, or the scan of its folder,
#                            not below it),
#                            series (n) and at (the slice of the file's first
#                            frame in seriesSlices)
#   dicom::series dir        the slices of the one series in a folder, in
#                            order (for a caller that takes one series and
#                            no warnings): refuses a folder of several
#                            series, and stops at a damaged file
#
# Pixels
#   dicom::decoder           the gdcmconv found on PATH, or {}
#   dicom::decode info dir ?-command cmd?
#                            decodes info's file with gdcmconv --raw into a
#                            new file in dir; returns the slice dicts of its
#                            frames (path: the decoded file, source: the file
#                            as it came). With -command it returns a token at
#                            once and runs the event loop's way: cmd is
#                            called with "ok frames" or "error message" when
#                            gdcmconv ends, and "progress seconds" each
#                            second while it runs (a file that needs no
#                            decoding gives "ok frames" at idle). The decoded
#                            file belongs to the caller (dir is its to
#                            remove).
#   dicom::needDecoder info  refuses (DECODER) a slice whose samples need
#                            gdcmconv when none is on PATH
#   dicom::cancel token      stops that decode: gdcmconv is ended, its file
#                            removed, and cmd is not called; 1 when it was
#                            still under way
#   dicom::extractSlice info dir
#                            writes the frame's samples as a new raw file in
#                            dir for raw2image; returns dict path pformat a b
#                            (decodes first, synchronously, when the frame
#                            needs it, and removes the decoded file after)
#   dicom::extract info outfile
#                            the same into a file the caller made (the
#                            viewer's slice files); refuses a frame that
#                            needs decoding
#
# For a panel
#   dicom::tags info         {label value ...} of the basic tags, the text
#                            as the file holds it (absent ones left out)
#   dicom::printable text    text with control characters as \xNN
#
# ---------------------------------------------------------------- the slice dict
#
# Keys of today: path, rows, columns, samples (1 or 3), bits (allocated, 8
# or 16), stored (bits stored), signed (0/1), slope and intercept (1.0 and
# 0.0 when absent), center and width (the first window of the file, in
# modality units, or {}), spacing ({row col} in mm: between rows, then
# between columns, or {}), position ({x y z} or {}), orientation (6 numbers
# or {}), instance, series (UID), modality, photometric, syntax (UID of the
# file as it came), offset and length (of this frame's samples in path),
# frames (in the file).
#
# Keys added: frame (this frame, from 0), source (the file as it came; path
# differs from it once decoded), decode ({} or the name of the transfer
# syntax gdcmconv must decode), planar (0/1), sop (SOP instance UID), study
# (study instance UID), description (series description), number (series
# number or {}), thickness and between (slice thickness and spacing between
# slices in mm, or {}), differ (what differs between the frames of a
# multi-frame file: a list of rescale, window, spacing, thickness,
# orientation; empty when they agree), warnings (messages for the user about
# values left out), text (the texts of the panel's tags by keyword, as
# stored) and charset (the specific character set).
#
# extract and extractSlice give {pformat i16|rgb a A b B}: a raw sample s
# stands for the modality value A * s + B. A window (level, width) in
# modality units is (level - B) / A, width / |A| in raw units. A is negative
# exactly for MONOCHROME1, so that the viewer's window shows low modality
# values white there; slices of one series may differ in A and B. Colour
# (RGB, YBR_FULL, YBR_FULL_422, either planar configuration) comes out as RGB
# bytes.
#
# ---------------------------------------------------------------- the folder index
#
# dict folder (the folder), series (a list, by series number, description
# and UID), largest (the n of the series with the most images), unreadable
# ({path message} of files that could not be read: permission denied, I/O),
# refused ({path message} of DICOM files that are damaged or hold what this
# reader does not open), and counts of what was passed over on purpose:
# other (files that are no DICOM), noimage (DICOM files without pixel data,
# such as DICOMDIR or reports), duplicates (a SOP instance met again: a copy
# or a link to a file already read), links (symbolic links not followed:
# those that lead out of the folder, and every link to a folder, so that no
# walk can loop or leave the folder).
#
# Each series: uid, description, modality, number, images (slices: frames
# of every file), files, size ({columns rows}, or {} when its slices differ
# in size) and slices (the slice dicts, in order along the slice normal: the
# image position projected on the orientation's normal; by instance number
# and frame where a slice lacks them, and by file name last).
#
# ---------------------------------------------------------------- errors
#
# Every refusal is one line that starts with the file or folder name; control
# characters from the file or the name are escaped. The error code is {DICOM
# kind ...} with kind one of NOTDICOM, UNREADABLE, SYNTAX, DECODER, LAYOUT,
# VALUE, LIMIT, TRUNCATED, MALFORMED, NOPIXELS, NOFILES, SERIES.
#
# Note: inside this namespace the core's [read] and [scan] are shadowed by
# dicom::read and dicom::scan, so they are always written ::read and ::scan.

namespace eval ::dicom {
    namespace export probe header read frames scan seriesSlices around series \
        decoder needDecoder decode cancel extractSlice extract tags printable

    variable home [file join [file dirname [file normalize [info script]]] dicom]

    # Transfer syntaxes by UID: name, and how the reader takes the file:
    #   native   header and samples read here (little endian, uncompressed)
    #   swapped  header read here (big endian); samples through gdcmconv
    #   deflated header read here through zlib; samples through gdcmconv
    #   encaps   header read here; samples (compressed fragments) through gdcmconv
    #   lossy    as encaps, and the samples are not those the scanner took
    #   none     refused (video, references to other files)
    variable syntaxes {
        1.2.840.10008.1.2        {{Implicit VR Little Endian} native}
        1.2.840.10008.1.2.1      {{Explicit VR Little Endian} native}
        1.2.840.10008.1.2.1.98   {{Encapsulated Uncompressed Explicit VR Little Endian} encaps}
        1.2.840.10008.1.2.1.99   {{Deflated Explicit VR Little Endian} deflated}
        1.2.840.10008.1.2.2      {{Explicit VR Big Endian} swapped}
        1.2.840.10008.1.2.4.50   {{JPEG Baseline} lossy}
        1.2.840.10008.1.2.4.51   {{JPEG Extended} lossy}
        1.2.840.10008.1.2.4.57   {{JPEG Lossless} encaps}
        1.2.840.10008.1.2.4.70   {{JPEG Lossless, First-Order Prediction} encaps}
        1.2.840.10008.1.2.4.80   {{JPEG-LS Lossless} encaps}
        1.2.840.10008.1.2.4.81   {{JPEG-LS Near-Lossless} lossy}
        1.2.840.10008.1.2.4.90   {{JPEG 2000 Lossless} encaps}
        1.2.840.10008.1.2.4.91   {{JPEG 2000} lossy}
        1.2.840.10008.1.2.4.92   {{JPEG 2000 Multi-component Lossless} encaps}
        1.2.840.10008.1.2.4.93   {{JPEG 2000 Multi-component} lossy}
        1.2.840.10008.1.2.4.94   {{JPIP Referenced} none}
        1.2.840.10008.1.2.4.95   {{JPIP Referenced Deflate} none}
        1.2.840.10008.1.2.4.100  {{MPEG2 Main Profile} none}
        1.2.840.10008.1.2.4.101  {{MPEG2 High Profile} none}
        1.2.840.10008.1.2.4.102  {{MPEG-4 AVC/H.264 High Profile} none}
        1.2.840.10008.1.2.4.103  {{MPEG-4 AVC/H.264 BD-compatible High Profile} none}
        1.2.840.10008.1.2.4.104  {{MPEG-4 AVC/H.264 High Profile for 2D Video} none}
        1.2.840.10008.1.2.4.105  {{MPEG-4 AVC/H.264 High Profile for 3D Video} none}
        1.2.840.10008.1.2.4.106  {{MPEG-4 AVC/H.264 Stereo High Profile} none}
        1.2.840.10008.1.2.4.107  {{HEVC/H.265 Main Profile} none}
        1.2.840.10008.1.2.4.108  {{HEVC/H.265 Main 10 Profile} none}
        1.2.840.10008.1.2.4.201  {{High-Throughput JPEG 2000 Lossless} none}
        1.2.840.10008.1.2.4.202  {{High-Throughput JPEG 2000 RPCL Lossless} none}
        1.2.840.10008.1.2.4.203  {{High-Throughput JPEG 2000} none}
        1.2.840.10008.1.2.5      {{RLE Lossless} encaps}
    }

    # The package that holds gdcmconv, named when it is missing.
    variable decoderPackage libgdcm-tools

    # The elements read: tag, key in the parsed values, how the value is
    # decoded, and the element's keyword for messages. Types: us (first
    # unsigned 16-bit number), ds and is (decimal strings, several values
    # split at backslashes), text (trimmed), raw (as stored, for the panel),
    # seq (a sequence whose items are read: the functional groups and the
    # macros in them; a value is a list of item dicts). The same table
    # serves every level: elements are recorded only at the top and inside
    # the sequences named here. Implicit VR files carry no VR, so this table
    # is what says how to read a value.
    variable wanted {
        0008,0005 charset     raw  SpecificCharacterSet
        0008,0016 class       text SOPClassUID
        0008,0018 sop         text SOPInstanceUID
        0008,0020 studyDate   raw  StudyDate
        0008,0030 studyTime   raw  StudyTime
        0008,0050 accession   raw  AccessionNumber
        0008,0060 modality    text Modality
        0008,1030 studyText   raw  StudyDescription
        0008,103E description raw  SeriesDescription
        0010,0010 patient     raw  PatientName
        0010,0020 patientId   raw  PatientID
        0010,0030 birthDate   raw  PatientBirthDate
        0010,0040 sex         raw  PatientSex
        0018,0050 thickness   ds   SliceThickness
        0018,0088 between     ds   SpacingBetweenSlices
        0020,000D study       text StudyInstanceUID
        0020,000E series      text SeriesInstanceUID
        0020,0010 studyId     raw  StudyID
        0020,0011 number      is   SeriesNumber
        0020,0013 instance    is   InstanceNumber
        0020,0032 position    ds   ImagePositionPatient
        0020,0037 orientation ds   ImageOrientationPatient
        0020,9113 planePos    seq  PlanePositionSequence
        0020,9116 planeOrient seq  PlaneOrientationSequence
        0028,0002 samples     us   SamplesPerPixel
        0028,0004 photometric text PhotometricInterpretation
        0028,0006 planar      us   PlanarConfiguration
        0028,0008 frames      is   NumberOfFrames
        0028,0010 rows        us   Rows
        0028,0011 columns     us   Columns
        0028,0030 spacing     ds   PixelSpacing
        0028,0100 bits        us   BitsAllocated
        0028,0101 stored      us   BitsStored
        0028,0102 highbit     us   HighBit
        0028,0103 signed      us   PixelRepresentation
        0028,1050 center      ds   WindowCenter
        0028,1051 width       ds   WindowWidth
        0028,1052 intercept   ds   RescaleIntercept
        0028,1053 slope       ds   RescaleSlope
        0028,2110 lossy       raw  LossyImageCompression
        0028,9110 measures    seq  PixelMeasuresSequence
        0028,9132 voi         seq  FrameVOILUTSequence
        0028,9145 rescale     seq  PixelValueTransformationSequence
        5200,9229 shared      seq  SharedFunctionalGroupsSequence
        5200,9230 perFrame    seq  PerFrameFunctionalGroupsSequence
    }

    # The same by tag (tag -> {key type}) and by key (key -> "(tag) Keyword").
    variable byTag {}
    variable names {}
    foreach {tag key type keyword} $wanted {
        dict set byTag $tag [list $key $type]
        dict set names $key "($tag) $keyword"
    }
    unset tag key type keyword

    # Longer values of the elements read are taken for damage, and not
    # read; sequences are not values and have no such bound.
    variable maxValue 1024

    # A header is walked up to the pixel data; beyond these it is refused,
    # so that a file cannot keep the viewer busy for long (an element takes
    # a few microseconds, and the functional groups of a few thousand frames
    # take some ten thousand).
    variable maxHeaderBytes [expr {64 << 20}]
    variable maxElements 250000

    # Explicit VRs whose length is 32 bits after two reserved bytes; every
    # other known VR has a 16-bit length.
    variable longVRs {OB OD OF OL OV OW SQ SV UC UN UR UT UV}
    variable shortVRs {AE AS AT CS DA DS DT FD FL IS LO LT PN SH SL SS ST TM UI UL US}

    # Nesting of sequences beyond this is taken for a damaged file.
    variable maxDepth 32

    # Bytes read from the file at a time while walking the header, and
    # bytes of samples mapped at a time by extract (a multiple of 12, so
    # that a chunk holds whole pixels of every layout).
    variable chunk 65536
    variable sampleChunk 196608

    # Decimal strings beyond this size are refused: no real rescale, window
    # or position comes near it, and products with 16-bit samples stay
    # finite.
    variable maxDecimal 1e100
}

# Every part in dicom/ (each defines procedures and constants only, so the
# order does not matter; the install takes the folder as it is).
foreach part [lsort [glob -directory $::dicom::home *.tcl]] {
    source $part
}
unset part
