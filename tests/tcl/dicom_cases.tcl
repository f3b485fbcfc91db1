# The files as scanners and archives write them, shared by the reader's
# suite (dicom_syntaxes.test) and the viewer's (viewer_syntaxes.test): the
# sample layouts, the cases (a layout written in a transfer syntax) and the
# uncompressed sources they are made from. Sourced after dicom_helpers.tcl.

testConstraint gdcm [expr {[testConstraint pydicom] && [dicom::decoder] ne "" &&
    ![catch {exec $python -c "import gdcm"}]}]
if {![testConstraint gdcm]} {
    puts "gdcmconv (libgdcm-tools) or python3-gdcm is missing: the cases of compressed files are skipped; scripts/ensure-deps.sh installs them"
}

# The sample layouts: name and the options that write them (16 x 12 unless
# said; ramps smooth enough for the lossy coders, and crossing the ends of
# the range where they can).
set layouts {
    gray8u   {bits=8 ramp=0,1}
    gray8s   {bits=8 signed=1 ramp=-96,1}
    gray12u  {stored=12 ramp=0,21 intercept=-1024 slope=1}
    gray12s  {stored=12 signed=1 ramp=-2000,21}
    gray16u  {ramp=0,341}
    gray16s  {signed=1 ramp=-32000,333 slope=2 intercept=-7}
    rgb      {samples=3 bits=8 ramp=0,1}
    planar   {samples=3 bits=8 planar=1 ramp=0,1}
    ybr      {samples=3 bits=8 photometric=YBR_FULL ramp=0,3}
    ybr422   {samples=3 bits=8 photometric=YBR_FULL_422 ramp=0,3}
    mono1    {photometric=MONOCHROME1 ramp=0,37}
    frames   {frames=3 ramp=0,7}
    rgbframes {samples=3 bits=8 frames=2 ramp=0,1}
    odd      {rows=3 cols=3 bits=8 ramp=1,29}
    padded   {bits=8 ramp=0,3 pad=6}
}

# The cases: the file, its layout, how it is made (a syntax of the writer,
# or a way of compress), and the reference: source (pydicom on the file as
# written uncompressed) or gdcm (GDCM decoding the file itself).
set cases {
    explicit-gray16s    gray16s  explicit          source
    implicit-gray12u    gray12u  implicit          source
    implicit-mono1      mono1    implicit          source
    bare-gray16u        gray16u  bare=1            source
    bareimplicit-gray8u gray8u   bare=2            source
    explicit-odd        odd      explicit          source
    explicit-padded     padded   explicit          source
    explicit-planar     planar   explicit          source
    explicit-ybr        ybr      explicit          source
    explicit-ybr422     ybr422   explicit          source
    explicit-frames     frames   explicit          source
    bigendian-gray16s   gray16s  bigendian         source
    bigendian-gray12s   gray12s  bigendian         source
    bigendian-rgb       rgb      bigendian         source
    deflated-gray16u    gray16u  deflated          source
    deflated-frames     frames   deflated          source
    gdcmdeflate-gray8s  gray8s   deflated:gdcm     source
    baseline-gray8u     gray8u   jpeg-baseline     gdcm
    baseline-rgb        rgb      jpeg-baseline     gdcm
    extended-gray12u    gray12u  jpeg-extended     gdcm
    lossless-gray16u    gray16u  jpeg-lossless     source
    lossless-gray12s    gray12s  jpeg-lossless     source
    sv1-gray16s         gray16s  jpeg-lossless-sv1 source
    sv1-rgb             rgb      jpeg-lossless-sv1 source
    sv1-frames          frames   jpeg-lossless-sv1 source
    jpegls-gray16u      gray16u  jpegls            source
    jpegls-gray8u       gray8u   jpegls            source
    jpegls-mono1        mono1    jpegls            source
    jpegls-rgb          rgb      jpegls            source
    jpegls-odd          odd      jpegls            source
    near-gray12u        gray12u  jpegls-near       gdcm
    j2k-gray16s         gray16s  j2k               source
    j2k-gray12u         gray12u  j2k               source
    j2k-rgb             rgb      j2k               source
    j2k-frames          frames   j2k               source
    j2klossy-gray16u    gray16u  j2k-lossy         gdcm
    j2klossy-rgb        rgb      j2k-lossy         gdcm
    rle-gray16s         gray16s  rle               source
    rle-gray8u          gray8u   rle               source
    rle-rgb             rgb      rle               source
    rle-planar          planar   rle               source
    rle-rgbframes       rgbframes rle              source
}

# Writes the uncompressed sources; each case's own file is made by its test,
# so that a writer that fails fails that case alone.
if {[testConstraint gdcm]} {
    set sources {}
    foreach {name options} $layouts {
        if {![string match *rows=* $options]} {
            set options "rows=12 cols=16 $options"
        }
        dict set layoutOptions $name $options
        append sources "source-$name.dcm $options\n"
    }
    makeDicom $fx $sources
}

proc makeCase {name layout how} {
    set options [dict get $::layoutOptions $layout]
    switch -glob -- $how {
        explicit - implicit - bigendian - deflated {
            makeDicom $::fx "$name.dcm syntax=$how $options"
        }
        bare=* {
            set syntax [expr {$how eq "bare=2" ? "syntax=implicit" : ""}]
            makeDicom $::fx "$name.dcm $how $syntax $options"
        }
        default {
            exec $::python $::maker compress [dcm source-$layout.dcm] [dcm $name.dcm] \
                [lindex [split $how :] 0]
        }
    }
    dcm $name.dcm
}
