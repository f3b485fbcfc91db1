# The main window: menus from the action table, the canvas, the mouse, the
# status lines and the measurements drawn over the picture. It writes none
# of the viewer's state: the mouse goes to the interaction, and after each
# drawing (the renderer's drawn) the lines and the overlay are made anew
# from what the owners say.

namespace eval ::view {
    # What the check and radio entries of the menus show, kept in step with
    # the owners' state after each drawing: mirrorh mirrorv method tool.
    variable menuState
    array set menuState {mirrorh 0 mirrorv 0 method {} tool pan invert 0}

    # What the window shows now, by part (status, title, readout,
    # measurements), so that a drawing that changes none of it costs Tk
    # nothing: a title is a round trip to the X server.
    variable shownText
    array set shownText {status {} title {} readout {} measurements {}}
}

# Runs command, which sets a part of the window, only when what that part
# shows (key) changed.
proc ::view::show {part key command} {
    variable shownText
    if {$shownText($part) ne $key} {
        set shownText($part) $key
        uplevel #0 $command
    }
}

proc ::view::buildWindow {} {
    variable minView
    wm title . "phomat-view"
    option add *tearOff 0
    menu .menu
    . configure -menu .menu
    bindActions

    # The shown photo sits in a canvas so that resizing the photo never
    # changes the size that the window asks for.
    canvas .c -background black -highlightthickness 0 -borderwidth 0 \
        -width [view get dw] -height [view get dh]
    .c create image 0 0 -anchor nw -image [renderer get shown] -tags picture
    renderer attach .c
    # Small requested widths: the picture, not the text, sizes the window.
    foreach line {measure readout status} {
        ttk::label .$line -anchor w -padding {6 1} -width 10
        pack .$line -side bottom -fill x
    }
    pack .c -side top -fill both -expand 1
    # An explicit -size wins over the minimum.
    lassign $minView minw minh
    variable app
    if {$app(size) ne ""} {
        lassign $app(size) w h
        set minw [expr {min($minw, $w)}]
        set minh [expr {min($minh, $h)}]
    }
    wm minsize . $minw $minh

    bind .c <Configure> {
        foreach line {status readout measure} {
            .$line configure -wraplength [expr {max(100, %w - 12)}]
        }
        ::view::view resize %w %h
    }
    bind .c <ButtonPress-3> {::view::interaction rightPress %x %y}
    bind .c <B3-Motion> {::view::interaction rightDrag %x %y}
    bind .c <ButtonRelease-3> {::view::interaction rightRelease}
    bind .c <ButtonPress-1> {::view::interaction leftPress %x %y}
    bind .c <B1-Motion> {::view::interaction leftDrag %x %y}
    bind .c <ButtonRelease-1> {::view::interaction leftRelease %x %y}
    bind .c <Motion> {::view::interaction pointerAt %x %y}
    bind .c <Leave> {::view::interaction pointerLeft}
    # X11 reports the wheel as buttons 4 and 5, other systems as MouseWheel;
    # with Ctrl it steps through the slices.
    bind .c <Button-4> {::view::view zoomAt %x %y $::view::zoomStep}
    bind .c <Button-5> {::view::view zoomAt %x %y [expr {1.0 / $::view::zoomStep}]}
    bind .c <MouseWheel> {::view::view zoomAt %x %y [expr {%D > 0 ? $::view::zoomStep : 1.0 / $::view::zoomStep}]}
    bind .c <Control-Button-4> {::view::stepSlice -1}
    bind .c <Control-Button-5> {::view::stepSlice 1}
    bind .c <Control-MouseWheel> {::view::stepSlice [expr {%D > 0 ? -1 : 1}]}
    # Closing the window ends the program (tclsh would wait on forever).
    bind . <Destroy> {if {"%W" eq "."} {::view::quit}}
    wm protocol . WM_DELETE_WINDOW ::view::quit
    focus .c
}

# After each drawing: the lines, the overlay, the menus.
proc ::view::drawn {args} {
    if {![winfo exists .c]} {
        return
    }
    status
    showReadout
    drawMeasurements
    variable menuState
    foreach key {mirrorh mirrorv method} {
        set menuState($key) [view get $key]
    }
    set menuState(tool) [interaction get tool]
    set menuState(invert) [doc get invert]
}

proc ::view::status {} {
    # With no picture there is no scale to show, nor a window to apply.
    if {![doc isOpen]} {
        set line [join [list "no picture open" {*}[statusNotes]] "  "]
        show status $line [list .status configure -text $line]
        return
    }
    set parts {}
    if {[doc get slices] > 1} {
        lappend parts "slice [expr {[doc get slice] + 1}] / [doc get slices]"
    }
    # The window does nothing to RGB pictures.
    if {[doc get pformat] eq "i16"} {
        lappend parts [format "level %s  width %s" [number [view get level]] [number [view get ww]]]
    }
    set scale [format %.3g [view scale]]
    if {[view get scale] eq "fit"} {
        append scale " (fit)"
    }
    lappend parts "scale $scale" [format "angle %g\u00b0" [view get angle]]
    set method "method [view method]"
    if {[view get method] eq ""} {
        append method " (auto)"
    }
    lappend parts $method
    if {[view mirrorWord] ne ""} {
        lappend parts "mirror [view mirrorWord]"
    }
    if {[interaction get tool] ne "pan"} {
        lappend parts "tool [interaction get tool]"
    }
    lappend parts {*}[statusNotes]
    set line [join $parts "  "]
    show status $line [list .status configure -text $line]
    set title "[printable [doc name]] ([doc get width] x [doc get height]\
        [doc get pformat]) - phomat-view"
    show title $title [list wm title . $title]
}

# A number as the status line shows it: integers without a fraction.
proc ::view::number {value} {
    if {$value == round($value)} {
        return [expr {round($value)}]
    }
    format %.1f $value
}

# The readout under the pointer: the sample is read once per drawing, and
# not again while the pointer stays on its pixel.
proc ::view::showReadout {} {
    set text {}
    set pointer [interaction get pointer]
    if {$pointer ne "" && [doc isOpen]} {
        set pixel [renderer pixelAt {*}$pointer]
        # A file that went away or shrank since it was opened has no value
        # to show; the readout stays empty rather than failing on every
        # pointer motion.
        if {$pixel ne "" && [catch {doc readout {*}$pixel} text]} {
            set text {}
        }
    }
    show readout $text [list .readout configure -text $text]
}

# Draws the rulers and the regions over the picture, in canvas positions,
# when they or the mapping drawn changed.
proc ::view::drawMeasurements {} {
    set items [interaction measurements]
    show measurements [list $items [renderer mapping]] [list ::view::drawMeasurementItems $items]
}

proc ::view::drawMeasurementItems {items} {
    .c delete measure
    set texts {}
    foreach item $items {
        lassign $item id kind x0 y0 x1 y1 text
        if {$kind eq "ruler"} {
            .c create line {*}[renderer toScreen $x0 $y0] {*}[renderer toScreen $x1 $y1] \
                -fill yellow -width 2 -arrow both -tags measure
            lappend texts [rulerText ::view::doc $x0 $y0 $x1 $y1]
            continue
        }
        set points {}
        if {$kind eq "ellipse"} {
            set cx [expr {($x0 + $x1) / 2.0}]
            set cy [expr {($y0 + $y1) / 2.0}]
            set rx [expr {abs($x1 - $x0) / 2.0}]
            set ry [expr {abs($y1 - $y0) / 2.0}]
            for {set i 0} {$i < 72} {incr i} {
                set a [expr {$i * acos(-1) / 36.0}]
                lappend points {*}[renderer toScreen [expr {$cx + $rx * cos($a)}] [expr {$cy + $ry * sin($a)}]]
            }
        } else {
            foreach {x y} [list $x0 $y0 $x1 $y0 $x1 $y1 $x0 $y1] {
                lappend points {*}[renderer toScreen $x $y]
            }
        }
        .c create polygon {*}$points -outline cyan -fill {} -width 2 -tags measure
        if {$text ne ""} {
            lappend texts $text
        }
    }
    .measure configure -text [join $texts "    "]
}
