# The viewer's fixed tables and limits. Each is written here once; the
# menus, the keys, the help, the command line and the drawing read them.

namespace eval ::view {
    # The interpolation names of ::phomat::transform, in the order of the
    # digit keys 1-5, each with whether it gives a source pixel back
    # unchanged at whole positions: at scale 1 with no turn those draw the
    # picture pixel for pixel, as point does. cubic-a (the B-spline) smooths
    # even there.
    variable methods {
        point   1
        linear  1
        cubic-a 0
        cubic-b 1
        cubic-c 1
    }

    # CT window presets: action name, menu label, level, width, key.
    variable presets {
        Brain   brain     40   80 F1
        Lung    lung    -600 1500 F2
        Bone    bone     400 1800 F3
        Abdomen abdomen   40  400 F4
    }

    # Zoom factor per wheel notch or +/- key, and the range those keys
    # zoom within (a fitted tiny picture may lie beyond it).
    variable zoomStep 1.25
    variable zoomMin  0.02
    variable zoomMax  64.0

    # The largest scale of -scale and of fit: a transform photo reaches up
    # to twice the scale beyond the view (see geometry.tcl).
    variable scaleMax 1000.0

    # Screen pixels that one arrow key moves the picture.
    variable arrowStep 32

    # The smallest view, so that the menu bar and the status lines fit.
    variable minView {640 400}

    # Tk keeps a photo in 4 bytes a pixel and counts them in an int; larger
    # photos are refused before one is made.
    variable photoLimit [expr {2**31}]

    # A full drawing slower than this (microseconds) makes window drags
    # draw drafts until the button is released (render.tcl): with the
    # display's share, about 50 updates a second, so that a drag keeps up
    # with the mouse.
    variable slowDraw 15000

    # The auto window guesses its ranks from at most about this many
    # samples (whole rows, evenly through the slice), then makes them exact.
    variable percentileSamples 65536

    # Drafts of drags (render.tcl): the reduced slice is used while its
    # pixels are at most this many times the view's; the memory check
    # counts its two photos at that size.
    variable draftLimit 2
}

# The interpolation names, in key order.
proc ::view::methodNames {} {
    variable methods
    dict keys $methods
}

# Whether a method draws a picture pixel for pixel at scale 1.
proc ::view::identityAtOne {method} {
    variable methods
    dict get $methods $method
}

# Bytes of one sample of a pixel format.
proc ::view::sampleBytes {pformat} {
    dict get {i16 2 rgb 3} $pformat
}

# ---------------------------------------------------------------- tools (viewer-tools)

namespace eval ::view {
    # The pointer over the picture for each tool of the left button (Tk's
    # cursor names): the hand moves, the cross draws, the circle an ellipse.
    variable toolCursors {
        pan     fleur
        ruler   crosshair
        box     tcross
        ellipse circle
    }

    # Cine: the rate it starts with and the rates that the faster and
    # slower keys step through, in slices a second.
    variable cineRate 10
    variable cineRates {1 2 5 10 15 20 25 30 50}
}

proc ::view::toolCursor {tool} {
    variable toolCursors
    dict get $toolCursors $tool
}
