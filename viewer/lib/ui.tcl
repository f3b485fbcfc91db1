# The main window: menus from the action table, the canvas, the mouse, the
# status lines and the measurements drawn over the picture. It writes none
# of the viewer's state: the mouse goes to the interaction, and after each
# drawing (the renderer's drawn) the lines and the overlay are made anew
# from what the owners say.

namespace eval ::view {
    # What the check and radio entries of the menus show, kept in step with
    # the owners' state after each drawing: mirrorh mirrorv method tool
    # profile histogram.
    variable menuState
    array set menuState {mirrorh 0 mirrorv 0 method {} tool pan invert 0 profile 0 histogram 0}

    # What the window shows now, by part (status, title, readout,
    # measurements), so that a drawing that changes none of it costs Tk
    # nothing: a title is a round trip to the X server.
    variable shownText
    array set shownText {
        status {} title {} readout {} measurements {} measureLine {} profile {} histogram {}
        cursor {}
    }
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
    variable textLines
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
    # Each line sits in a frame of a fixed number of text lines, so that a
    # text that wraps to more is cut rather than changing the window's
    # size (and with it the view's).
    set linespace [font metrics TkDefaultFont -linespace]
    foreach line {measure readout status} {
        frame .${line}Box -height [expr {[dict get $textLines $line] * $linespace + 2}] -width 10
        pack propagate .${line}Box 0
        ttk::label .$line -anchor nw -justify left -padding {6 1} -width 10
        pack .$line -in .${line}Box -fill both -expand 1
        pack .${line}Box -side bottom -fill x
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
    bind .c <Visibility> {set ::view::canvasVisibility %s}
    bind .c <ButtonPress-3> {::view::interaction rightPress %x %y}
    bind .c <B3-Motion> {::view::interaction rightDrag %x %y}
    bind .c <ButtonRelease-3> {::view::interaction rightRelease}
    bind .c <ButtonPress-2> {::view::interaction middlePress %x %y}
    bind .c <B2-Motion> {::view::interaction middleDrag %x %y}
    bind .c <ButtonRelease-2> {::view::interaction middleRelease}
    bind .c <ButtonPress-1> {::view::interaction leftPress %x %y}
    bind .c <B1-Motion> {::view::interaction leftDrag %x %y}
    bind .c <ButtonRelease-1> {::view::interaction leftRelease %x %y}
    bind .c <Motion> {::view::interaction pointerAt %x %y}
    bind .c <Leave> {::view::interaction pointerLeft}
    # X11 reports the wheel as buttons 4 and 5, other systems as MouseWheel
    # (the help's mouse table in actions.tcl says what each does).
    bind .c <Button-4> {::view::wheel %x %y -1 0}
    bind .c <Button-5> {::view::wheel %x %y 1 0}
    bind .c <MouseWheel> {::view::wheel %x %y [expr {%D > 0 ? -1 : 1}] 0}
    bind .c <Control-Button-4> {::view::wheel %x %y -1 1}
    bind .c <Control-Button-5> {::view::wheel %x %y 1 1}
    bind .c <Control-MouseWheel> {::view::wheel %x %y [expr {%D > 0 ? -1 : 1}] 1}
    # Closing the window ends the program (tclsh would wait on forever).
    bind . <Destroy> {if {"%W" eq "."} {::view::quit}}
    wm protocol . WM_DELETE_WINDOW ::view::quit
    focus .c
}

namespace eval ::view {
    # Text lines that each line under the picture has room for.
    variable textLines {measure 2 readout 1 status 2}

    # The canvas's last visibility (VisibilityUnobscured, ...), from X.
    variable canvasVisibility {}
}

# The first drawing, before the main window opens: a view whose photo would
# pass Tk's limit (a -scale far beyond the picture on a large view) is
# refused once, here, with one message, rather than at each refresh. In
# the window the view is fitted instead and the message returned as an
# error for main to show; with --png it is the error.
proc ::view::firstDrawing {} {
    variable photoLimit
    variable app
    if {![doc isOpen]} {
        return
    }
    set failed [catch {renderer draw} message options]
    set plan [renderer get plan]
    set bytes 0
    if {$plan ne "" && [dict exists $plan size]} {
        lassign [dict get $plan size] pw ph
        set bytes [expr {4 * wide($pw) * $ph}]
    }
    if {$bytes < $photoLimit} {
        if {$failed} {
            return -code error -errorcode [dict get $options -errorcode] $message
        }
        return
    }
    set text "-scale [view get scale] would draw the view into a photo of $pw x $ph pixels,\
        which would need $bytes bytes; Tk's limit is [expr {$photoLimit - 1}]"
    if {$app(gui)} {
        view fit
        renderer draw
        append text ": the picture is fitted instead"
    }
    error $text
}

# One notch of the wheel, up (-1) or down (1): in a volume it steps through
# the slices and with Ctrl zooms about the pointer; a single picture zooms
# either way.
proc ::view::wheel {x y notch control} {
    if {!$control && [doc isOpen] && [doc get slices] > 1} {
        stepSlice $notch
        return
    }
    variable zoomStep
    view zoomAt $x $y [expr {$notch < 0 ? $zoomStep : 1.0 / $zoomStep}]
}

# After each drawing: the lines, the overlay, the plots, the cursor, the
# menus; and the statistics of regions that have none for the slice shown.
proc ::view::drawn {args} {
    if {![winfo exists .c]} {
        return
    }
    interaction refreshStats
    status
    showReadout
    drawMeasurements
    drawPlots
    .c raise plot
    variable menuState
    foreach key {mirrorh mirrorv method} {
        set menuState($key) [view get $key]
    }
    foreach key {tool profile histogram} {
        set menuState($key) [interaction get $key]
    }
    set cursor [toolCursor [interaction get tool]]
    show cursor $cursor [list .c configure -cursor $cursor]
    set menuState(invert) [doc get invert]
}

proc ::view::status {} {
    # With no picture there is no scale to show, nor a window to apply.
    if {![doc isOpen]} {
        set parts [list "no picture open" {*}[statusNotes]]
        if {[work progress] ne ""} {
            lappend parts "working: [work progress]"
        }
        set line [join $parts "  "]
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
    if {[cine playing]} {
        lappend parts "cine [number [cine get rate]]/s"
    }
    if {[work progress] ne ""} {
        lappend parts "working: [work progress]"
    }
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
    # Below 1 (a window of data stored in steps of 0.001, say) the figures
    # that count are after the first decimal.
    format [expr {abs($value) < 1 ? "%.3g" : "%.1f"}] $value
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
# each with its values beside it, when they or the mapping drawn changed;
# the line under the picture gives the values of the one selected.
proc ::view::drawMeasurements {} {
    set items [interaction measurements]
    set selected [interaction get selected]
    show measurements [list $items $selected [renderer mapping]] \
        [list ::view::drawMeasurementItems $items $selected]
    set text {}
    set item [interaction selection]
    if {$item ne ""} {
        lassign $item id kind
        set text [lindex $item end]
        if {$text eq ""} {
            set text "$kind: computing the statistics"
        }
    }
    show measureLine $text [list .measure configure -text $text]
}

proc ::view::drawMeasurementItems {items selected} {
    .c delete measure
    foreach item $items {
        lassign $item id kind x0 y0 x1 y1 text
        set colour [expr {$id eq $selected ? "orange" : ($kind eq "ruler" ? "yellow" : "cyan")}]
        set points {}
        foreach {x y} [itemOutline $kind $x0 $y0 $x1 $y1] {
            lappend points {*}[renderer toScreen $x $y]
        }
        if {$kind eq "ruler"} {
            .c create line {*}$points -fill $colour -width 2 -arrow both -tags measure
            # The label goes beyond the end the drag finished at.
            lassign [lrange $points 2 3] lx ly
        } else {
            .c create polygon {*}$points -outline $colour -fill {} -width 2 -tags measure
            set xs [lmap {x y} $points {set x}]
            set ys [lmap {x y} $points {set y}]
            set lx [tcl::mathfunc::min {*}$xs]
            set ly [tcl::mathfunc::max {*}$ys]
        }
        if {$text eq ""} {
            set text "$kind: ..."
        }
        measureLabel "$id [labelLines $text]" $lx [expr {$ly + 4}] $colour
    }
}

# A measurement's text on lines of its own for its label: the parts the
# line under the picture separates with two spaces, a channel a line.
proc ::view::labelLines {text} {
    regsub -all {  ([RGB] mean|mean)} $text "\n\\1" text
    return $text
}

# Text on a dark box, readable over any picture.
proc ::view::measureLabel {text x y colour} {
    set id [.c create text [expr {$x + 3}] [expr {$y + 2}] -anchor nw -text $text -fill $colour \
        -font TkSmallCaptionFont -tags measure]
    # Kept inside the view, so that a label at an edge can still be read
    # (and is saved with the view).
    lassign [.c bbox $id] bx0 by0 bx1 by1
    set dx [expr {max(2 - $bx0, min(0, [view get dw] - 2 - $bx1))}]
    set dy [expr {max(2 - $by0, min(0, [view get dh] - 2 - $by1))}]
    .c move $id $dx $dy
    lassign [.c bbox $id] bx0 by0 bx1 by1
    set box [.c create rectangle [expr {$bx0 - 2}] [expr {$by0 - 1}] [expr {$bx1 + 2}] [expr {$by1 + 1}] \
        -fill black -outline {} -tags measure]
    .c lower $box $id
}
