# Shared by the suites of phomat-view on DICOM studies (viewer_series,
# viewer_tags, viewer_invert, viewer_decode, viewer_syntaxes): the viewer's
# and the reader's helpers, and waiting for what the viewer does beside the
# event loop. A suite takes the snapshot dicomTestBefore before sourcing
# this and calls viewerCleanup and dicomCleanup at its end.

source [file join [file dirname [file normalize [info script]]] viewer_helpers.tcl]
source [file join [file dirname [file normalize [info script]]] dicom_helpers.tcl]

# Runs the event loop until condition (an expression) holds in the child
# viewer; a condition that never comes fails the test after a minute rather
# than hanging it.
proc waitIn {child condition} {
    set deadline [expr {[clock milliseconds] + 60000}]
    while {![$child eval [list expr $condition]]} {
        if {[clock milliseconds] > $deadline} {
            error "the viewer never came to $condition"
        }
        after 20 {set ::waitTick 1}
        vwait ::waitTick
    }
    $child eval update
}

# What the window's status line, title and readout say.
proc statusLine {child} {
    $child eval {.status cget -text}
}

proc titleOf {child} {
    $child eval {wm title .}
}

# The readout with the pointer on canvas point (x, y).
proc readoutAt {child x y} {
    $child eval [list event generate .c <Motion> -x $x -y $y]
    $child eval update
    $child eval {.readout cget -text}
}

# "slice k / n" of the status line, {} when it has none.
proc sliceOf {child} {
    lindex [regexp -inline {slice [0-9]+ / [0-9]+} [statusLine $child]] 0
}
