# What the window shows, saved as PNG: the picture with the rulers, the
# regions, their values and the plots, as drawn on the canvas. Tk cannot
# draw text into a photo, so the canvas is read back from the X server with
# the Img package's window format (Debian: libtk-img). The server keeps no
# copy of what another window covers: a covered part reads as whatever is
# on top. So the canvas must be wholly visible, as the server reports it
# (VisibilityNotify, which ui.tcl records); otherwise the save is refused
# with a message, never written with another window's pixels in it.
# --png and "Save picture alone" write the picture without the overlay
# (renderer savePng) and need no display of the window.

namespace eval ::view {
    # Milliseconds to wait for the window to come up whole after the
    # dialogs close, in steps of 10.
    variable snapshotWait 500
}

# The canvas as the screen shows it, in a new photo that the caller
# deletes; an error when it cannot be read whole.
proc ::view::screenPhoto {} {
    variable snapshotWait
    variable canvasVisibility
    if {[catch {package require img::window} message]} {
        error "saving what the window shows needs the Img package's window format\
            (Debian: apt-get install libtk-img): $message; Save picture alone works without it"
    }
    # The file dialog has just closed: let the canvas redraw what it covered.
    raise .
    update idletasks
    for {set waited 0} {$waited < $snapshotWait} {incr waited 10} {
        # A round trip to the server first, so that the visibility it last
        # sent has arrived.
        winfo pointerxy .
        update
        if {$canvasVisibility eq "VisibilityUnobscured"} {
            break
        }
        after 10
    }
    update idletasks
    if {$canvasVisibility ne "VisibilityUnobscured"} {
        error "the view is partly covered or off the screen, and a PNG of it would show what\
            covers it: uncover it and save again, or save the picture alone"
    }
    set photo [image create photo -format window -data .c]
    if {[image width $photo] != [winfo width .c] || [image height $photo] != [winfo height .c]} {
        set size "[image width $photo] x [image height $photo]"
        image delete $photo
        error "the view read back as $size pixels, not [winfo width .c] x [winfo height .c]"
    }
    return $photo
}

proc ::view::saveScreen {path} {
    set photo [screenPhoto]
    try {
        $photo write $path -format png
    } finally {
        image delete $photo
    }
}
