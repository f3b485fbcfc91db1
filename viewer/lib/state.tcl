# The viewer's constants and the one array that holds its state.

namespace eval ::view {
    # The interpolation names of ::phomat::transform; the digit keys 1-5
    # choose them in this order.
    variable methods {point linear cubic-a cubic-b cubic-c}

    # The methods that return a source pixel unchanged at whole positions:
    # at scale 1 with no turn they draw the picture pixel for pixel, as
    # point does. cubic-a (the B-spline) smooths even there.
    variable identityAtOne {point linear cubic-b cubic-c}

    # CT window presets: name, level, width, key.
    variable presets {
        brain     40   80 F1
        lung    -600 1500 F2
        bone     400 1800 F3
        abdomen   40  400 F4
    }

    # Zoom factor per wheel notch or +/- key, and the zoom limits.
    variable zoomStep 1.25
    variable zoomMin  0.02
    variable zoomMax  64.0

    # Screen pixels that one arrow key moves the picture.
    variable arrowStep 32

    # The smallest view, so that the menu bar and the status lines fit.
    variable minView {640 400}

    # Tk keeps a photo in 4 bytes a pixel and counts them in an int; larger
    # photos are refused before one is made.
    variable photoLimit [expr {2**31}]

    # A full drawing slower than this (microseconds) makes window drags
    # draw with point sampling until the button is released: about the
    # time a motion event takes to arrive, so that the view keeps up.
    variable slowDraw 30000

    # The auto window guesses its ranks from at most about this many
    # samples (whole rows, evenly through the slice), then makes them exact.
    variable percentileSamples 65536

    variable V
    array set V {
        file      {}
        kind      raw
        width     0
        height    0
        pformat   i16
        slices    0
        slice     0
        series    {}
        sliceFile {}
        sliceKey  {}
        extracted {}
        slope     1
        intercept 0
        unit      {}
        spacing   {}
        temps     {}
        readChan  {}
        level     40
        ww        400
        level0    40
        ww0       400
        windowSet 0
        scale     fit
        angle     0.0
        xpan      0.0
        ypan      0.0
        mirrorh   0
        mirrorv   0
        method    {}
        dw        0
        dh        0
        source    {}
        sourceKey {}
        shown     {}
        shownKey  {}
        place     {0 0}
        map       {}
        path      {}
        pending   {}
        refreshes 0
        gui       0
        png       {}
        pngGiven  0
        size      {}
        help      0
        drag      {}
        windowDrag 0
        slowDraw  0
        tool      pan
        pointer   {}
        ruler     {}
        region    {}
        stats     {}
    }
    # What each key holds:
    #  file       the path the user named: raw file, DICOM file or DICOM folder
    #  kind       raw or dicom
    #  width, height  size of one slice in pixels
    #  pformat    i16 or rgb: the samples of sliceFile
    #  slices     number of slices (0 while nothing is open)
    #  slice      the slice shown, from 0
    #  series     DICOM only: the header dict of each slice, in order
    #  sliceFile  the file raw2image reads for the slice shown
    #  sliceKey   which slice sliceFile holds, {} for none
    #  extracted  DICOM only: slice -> {file pformat slope intercept} of the
    #             slices extracted so far
    #  slope, intercept  value = slope * sample + intercept (1 and 0 for raw)
    #  unit       unit of the values shown ("HU" for CT), or {}
    #  spacing    {row col} pixel spacing in mm, {} when unknown
    #  temps      temporary files to remove on exit
    #  readChan   channel on sliceFile for the readout, {} when closed
    #  level, ww  the window, in the units of the values shown
    #  level0, ww0  the initial window, for the reset
    #  windowSet  1 when -wl or -ww was given: it wins over a file's window
    #  scale      a factor or fit
    #  angle      degrees clockwise
    #  xpan, ypan pan in source pixels, not rounded
    #  mirrorh, mirrorv  mirror flags
    #  method     1-5 when the user chose a method, {} for the automatic one
    #  dw, dh     size of the view (the canvas)
    #  source     photo of the whole slice at its own size, windowed
    #  sourceKey  the slice file and raw window that source holds
    #  shown      the photo on the canvas
    #  shownKey   the parameters that shown was drawn with
    #  place      canvas position of the top-left corner of shown
    #  map        the mapping of the last drawing (see mapping), {} before one
    #  path       how the last picture was drawn: direct or transform
    #  pending    the after-idle id of a scheduled refresh, {} for none
    #  refreshes  refreshes done so far (the benchmark counts them)
    #  gui        1 in the interactive window, 0 when rendering --png
    #  png        the --png output path; pngGiven 1 when --png was given
    #  size       {w h} from -size, {} for the default
    #  help       1 when --help or -h was given
    #  drag       what the current mouse drag started from
    #  windowDrag 1 while the right button drags the window
    #  slowDraw   1 when the last drawing through transform took longer than slowDraw
    #  tool       what a left drag does: pan, ruler, box or ellipse
    #  pointer    last pointer position on the canvas, {} when outside
    #  ruler      {x0 y0 x1 y1} in source positions, {} for none
    #  region     {box|ellipse x0 y0 x1 y1} in source positions, {} for none
    #  stats      the text that describes the region
}

# 1 when the word is a finite number: Tcl reads Inf and NaN as doubles, and
# either would poison every later computation of the view.
proc ::view::isFinite {word} {
    expr {[string is double -strict $word] && ![catch {expr {$word * 0}}]}
}

# A number the user typed, as the view keeps it: an integer stays one, a
# real becomes a double. Read as decimal, since Tcl would take 010 for 8
# and 0x10 for 16; {} when the word is no finite decimal number.
proc ::view::decimal {word} {
    set word [string trim $word]
    if {[regexp {^([+-]?)0*([0-9]+)$} $word -> sign digits]} {
        return [string trimleft $sign +]$digits
    }
    if {![regexp {^[+-]?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][+-]?[0-9]+)?$} $word]
            || ![isFinite $word]} {
        return {}
    }
    expr {double($word)}
}

# Bytes of one sample of a pixel format.
proc ::view::sampleBytes {pformat} {
    dict get {i16 2 rgb 3} $pformat
}

# Refuses a photo whose pixels would pass Tk's limit, before it is made.
proc ::view::checkPhotoSize {what w h} {
    variable photoLimit
    if {wide($w) * $h * 4 >= $photoLimit} {
        error "$what of $w x $h pixels is too large: its photo would need\
            [expr {wide($w) * $h * 4}] bytes, Tk's limit is [expr {$photoLimit - 1}]"
    }
}
