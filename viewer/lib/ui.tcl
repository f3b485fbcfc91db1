# The main window: menus from the action table, the canvas, the status
# lines, the mouse, and how failures and warnings reach the user.

# Reports a failure: on stderr with exit status 1 when rendering headless,
# in a message box otherwise. Never shows a Tcl stack trace.
proc ::view::fail {message} {
    variable V
    if {!$V(gui)} {
        puts stderr "phomat-view: $message"
        quit 1
    }
    tk_messageBox -icon error -title "phomat-view" -message $message -parent .
}

# A warning: the picture is shown all the same.
proc ::view::warn {message} {
    variable V
    if {!$V(gui)} {
        puts stderr "phomat-view: warning: $message"
        return
    }
    tk_messageBox -icon warning -title "phomat-view" -message $message -parent .
}

# Every way out goes through here, so that no temporary file stays behind.
proc ::view::quit {{status 0}} {
    removeTemps
    exit $status
}

proc ::view::status {} {
    variable V
    variable methods
    if {!$V(gui)} {
        return
    }
    # With no picture there is no scale to show, nor a window to apply.
    if {$V(sliceFile) eq ""} {
        .status configure -text "no picture open"
        return
    }
    set parts {}
    if {$V(slices) > 1} {
        lappend parts "slice [expr {$V(slice) + 1}] / $V(slices)"
    }
    # The window does nothing to RGB pictures.
    if {$V(pformat) eq "i16"} {
        lappend parts [format "level %s  width %s" [number $V(level)] [number $V(ww)]]
    }
    set scale [format %.3g [currentScale]]
    if {$V(scale) eq "fit"} {
        append scale " (fit)"
    }
    lappend parts "scale $scale" [format "angle %g\u00b0" $V(angle)]
    set method "method [currentMethod]"
    if {$V(method) eq ""} {
        append method " (auto)"
    }
    lappend parts $method
    if {[mirrorWord] ne ""} {
        lappend parts "mirror [mirrorWord]"
    }
    if {$V(tool) ne "pan"} {
        lappend parts "tool $V(tool)"
    }
    .status configure -text [join $parts "  "]
    if {$V(file) ne ""} {
        wm title . "[file tail $V(file)] ($V(width) x $V(height) $V(pformat)) - phomat-view"
    }
}

# A number as the status line shows it: integers without a fraction.
proc ::view::number {value} {
    if {$value == round($value)} {
        return [expr {round($value)}]
    }
    format %.1f $value
}

proc ::view::buildWindow {} {
    variable V
    variable minView
    wm title . "phomat-view"
    option add *tearOff 0
    menu .menu
    . configure -menu .menu
    bindActions

    # The shown photo sits in a canvas so that resizing the photo never
    # changes the size that the window asks for.
    canvas .c -background black -highlightthickness 0 -borderwidth 0 \
        -width $V(dw) -height $V(dh)
    .c create image 0 0 -anchor nw -image $V(shown) -tags picture
    # Small requested widths: the picture, not the text, sizes the window.
    foreach line {measure readout status} {
        ttk::label .$line -anchor w -padding {6 1} -width 10
        pack .$line -side bottom -fill x
    }
    pack .c -side top -fill both -expand 1
    # An explicit -size wins over the minimum.
    lassign $minView minw minh
    if {$V(size) ne ""} {
        lassign $V(size) w h
        set minw [expr {min($minw, $w)}]
        set minh [expr {min($minh, $h)}]
    }
    wm minsize . $minw $minh

    bind .c <Configure> {
        set ::view::V(dw) %w
        set ::view::V(dh) %h
        foreach line {status readout measure} {
            .$line configure -wraplength [expr {max(100, %w - 12)}]
        }
        ::view::schedule
    }
    bind .c <ButtonPress-3> {::view::windowDragStart %x %y}
    bind .c <B3-Motion> {::view::windowDrag %x %y; ::view::pointerAt %x %y}
    bind .c <ButtonRelease-3> ::view::windowDragEnd
    bind .c <ButtonPress-1> {::view::leftPress %x %y}
    bind .c <B1-Motion> {::view::leftDrag %x %y; ::view::pointerAt %x %y}
    bind .c <ButtonRelease-1> {::view::leftRelease %x %y}
    bind .c <Motion> {::view::pointerAt %x %y}
    bind .c <Leave> {::view::pointerLeft}
    # X11 reports the wheel as buttons 4 and 5, other systems as MouseWheel;
    # with Ctrl it steps through the slices.
    bind .c <Button-4> {::view::zoomAt %x %y $::view::zoomStep}
    bind .c <Button-5> {::view::zoomAt %x %y [expr {1.0 / $::view::zoomStep}]}
    bind .c <MouseWheel> {::view::zoomAt %x %y [expr {%D > 0 ? $::view::zoomStep : 1.0 / $::view::zoomStep}]}
    bind .c <Control-Button-4> {::view::stepSlice -1}
    bind .c <Control-Button-5> {::view::stepSlice 1}
    bind .c <Control-MouseWheel> {::view::stepSlice [expr {%D > 0 ? -1 : 1}]}
    # Closing the window ends the program (tclsh would wait on forever).
    bind . <Destroy> {if {"%W" eq "."} {::view::quit}}
    wm protocol . WM_DELETE_WINDOW ::view::quit
    focus .c
}

# The view starts at the picture's size, shrunk to fit the screen and never
# smaller than the menus and status lines need.
proc ::view::initialSize {} {
    variable V
    variable minView
    if {$V(size) ne ""} {
        return $V(size)
    }
    if {$V(width) < 1 || $V(height) < 1} {
        return $minView
    }
    if {!$V(gui)} {
        return [list $V(width) $V(height)]
    }
    set maxw [expr {[winfo screenwidth .] * 0.85}]
    set maxh [expr {[winfo screenheight .] * 0.8}]
    set k [expr {min(1.0, $maxw / $V(width), $maxh / $V(height))}]
    lassign $minView minw minh
    list [expr {max($minw, int($V(width) * $k))}] [expr {max($minh, int($V(height) * $k))}]
}
