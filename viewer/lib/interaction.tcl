# The interaction: what the mouse is doing (drags, the tool of the left
# button, where the pointer is), the measurements it made, the one selected
# and the plots shown. Only this module writes them; a change is announced
# with the virtual event <<InteractionChanged>> on the main window. The
# mouse reaches the view and the document through their methods.
#
# Measurements are items, each with an id, held in source coordinates:
# kind ruler with its two ends, or kind box or ellipse with two corners of
# the box (the ellipse is inscribed in it). Any number of each are kept; a
# press near an item's outline selects it and a drag moves it, whatever the
# tool. A region's statistics are computed by a job (work.tcl) once its
# drag has ended, for the slice shown; until then its text is empty.

namespace eval ::view {
    # How near (screen pixels) a press must be to an outline to take it.
    variable pickDistance 5
}

oo::class create ::view::Interaction {
    # State, by key:
    #  drag      what the current drag started from: {}, {left x y moved}
    #            (a pan, or a click), {middle x y}, {right x y level width
    #            step gray} (gray: the window applies), {draw id x y}
    #            (a new item), {move id x y kind x0 y0 x1 y1} (an item
    #            taken at x y, as it was then)
    #  tool      what a left drag does: pan, ruler, box or ellipse
    #  pointer   last pointer position on the canvas, {} when outside
    #  items     id -> {kind x0 y0 x1 y1} of each measurement, in order
    #  selected  the id of the item selected, {} for none
    #  texts     id -> {key text}: a region's statistics, and the key
    #            (statsKey) they were computed for
    #  next      the id of the next item
    #  profile histogram  1 while that plot is shown
    variable I

    constructor {} {
        array set I {
            drag {} tool pan pointer {} items {} selected {} texts {} next 1
            profile 0 histogram 0
        }
    }

    method get {key} {
        return $I($key)
    }

    # The measurements, in the order made: {id kind x0 y0 x1 y1 text} each;
    # the text is {} for a region whose statistics are not known (yet) for
    # the slice shown.
    method measurements {} {
        set result {}
        dict for {id item} $I(items) {
            lappend result [list $id {*}$item [my Text $id]]
        }
        return $result
    }

    # The item selected as {id kind x0 y0 x1 y1 text}, {} for none.
    method selection {} {
        if {$I(selected) eq ""} {
            return {}
        }
        list $I(selected) {*}[dict get $I(items) $I(selected)] [my Text $I(selected)]
    }

    method Text {id} {
        set item [dict get $I(items) $id]
        if {[lindex $item 0] eq "ruler"} {
            return [::view::rulerText ::view::doc {*}[lrange $item 1 4]]
        }
        if {[dict exists $I(texts) $id]} {
            lassign [dict get $I(texts) $id] key text
            if {$key eq [my statsKey $id]} {
                return $text
            }
        }
        return {}
    }

    # What a region's statistics depend on: the slice shown and where the
    # region lies. {} while it is drawn or moved, or once it is gone.
    method statsKey {id} {
        if {![dict exists $I(items) $id] || ![::view::doc isOpen]
                || [lindex $I(drag) 0] in {draw move} && [lindex $I(drag) 1] == $id} {
            return {}
        }
        list [dict get [::view::doc slice] key] [dict get $I(items) $id]
    }

    # Starts the statistics of every region whose text is missing or out of
    # date and not being computed: after each drawing, so that a new
    # region, a move or another slice each get theirs.
    method refreshStats {} {
        dict for {id item} $I(items) {
            set key [my statsKey $id]
            if {[lindex $item 0] eq "ruler" || $key eq "" || [::view::work running region$id]
                    || ([dict exists $I(texts) $id] && [lindex [dict get $I(texts) $id] 0] eq $key)} {
                continue
            }
            ::view::work start region$id "statistics of $id" \
                [list ::view::regionText ::view::doc {*}$item] \
                [list [self] setText $id $key] \
                [list apply {{interaction id key} {expr {[$interaction statsKey $id] eq $key}}} \
                    [self] $id $key]
        }
    }

    method setText {id key text} {
        if {[dict exists $I(items) $id]} {
            dict set I(texts) $id [list $key $text]
            my Changed
        }
    }

    method setTool {tool} {
        set I(tool) $tool
        my Changed
    }

    method select {id} {
        if {$id ne "" && ![dict exists $I(items) $id]} {
            return
        }
        set I(selected) $id
        my Changed
    }

    method deleteSelected {} {
        if {$I(selected) ne ""} {
            my Forget $I(selected)
            set I(selected) {}
            my Changed
        }
    }

    method clear {} {
        foreach id [dict keys $I(items)] {
            my Forget $id
        }
        set I(selected) {}
        if {[lindex $I(drag) 0] in {draw move}} {
            set I(drag) {}
        }
        my Changed
    }

    method Forget {id} {
        dict unset I(items) $id
        dict unset I(texts) $id
        ::view::work cancel region$id
    }

    # Shows or hides a plot: profile or histogram.
    method togglePlot {which} {
        set I($which) [expr {!$I($which)}]
        my Changed
    }

    # ------------------------------------------------------------ pointer

    method pointerAt {x y} {
        set I(pointer) [list $x $y]
        my Changed
    }

    method pointerLeft {} {
        set I(pointer) {}
        my Changed
    }

    # The id of the item whose outline passes nearest canvas point (x, y),
    # within pickDistance; the selected one first, then the latest.
    method ItemAt {x y} {
        set best {}
        set bestDistance $::view::pickDistance
        set order [lreverse [dict keys $I(items)]]
        if {$I(selected) ne ""} {
            set order [linsert [lsearch -all -inline -not $order $I(selected)] 0 $I(selected)]
        }
        foreach id $order {
            lassign [dict get $I(items) $id] kind x0 y0 x1 y1
            set points {}
            foreach {sx sy} [::view::itemOutline $kind $x0 $y0 $x1 $y1] {
                lappend points {*}[::view::renderer toScreen $sx $sy]
            }
            set d [::view::distanceToOutline [expr {$x + 0.5}] [expr {$y + 0.5}] $points \
                [expr {$kind ne "ruler"}]]
            if {$d <= $bestDistance} {
                set best $id
                set bestDistance [expr {$d - 1e-9}]
            }
        }
        return $best
    }

    # ------------------------------------------------------------ right drag

    # Right drag: down raises the level, right widens the window. The step
    # grows with the width so that narrow and wide windows both feel
    # responsive.
    method rightPress {x y} {
        set level [::view::view get level]
        set width [::view::view get ww]
        # The window does nothing to RGB pictures.
        set gray [expr {[::view::doc isOpen] && [::view::doc get pformat] eq "i16"}]
        set I(drag) [list right $x $y $level $width [expr {max(1.0, $width / 256.0)}] $gray]
        # The user takes the window: an auto window still being found is
        # out of date.
        ::view::work cancel autoWindow
        ::view::renderer draft 1
    }

    method rightDrag {x y} {
        set I(pointer) [list $x $y]
        lassign $I(drag) button x0 y0 level0 width0 step gray
        if {$button eq "right" && $gray} {
            ::view::view setWindow [expr {round($level0 + ($y - $y0) * $step)}] \
                [expr {round($width0 + ($x - $x0) * $step)}]
        }
        my Changed
    }

    # The release draws the picture with the method chosen again.
    method rightRelease {} {
        set I(drag) {}
        ::view::renderer draft 0
    }

    # ------------------------------------------------------------ middle drag

    # Middle drag pans, whatever the tool.
    method middlePress {x y} {
        set I(drag) [list middle $x $y]
    }

    method middleDrag {x y} {
        set I(pointer) [list $x $y]
        if {[lindex $I(drag) 0] eq "middle"} {
            my PanTo $x $y
        }
        my Changed
    }

    method middleRelease {} {
        if {[lindex $I(drag) 0] eq "middle"} {
            set I(drag) {}
        }
    }

    method PanTo {x y} {
        lassign $I(drag) kind x0 y0
        lset I(drag) 1 $x
        lset I(drag) 2 $y
        ::view::view panBy [expr {$x - $x0}] [expr {$y - $y0}]
    }

    # ------------------------------------------------------------ left drag

    # Left press: near an item's outline it takes that item (selected, and
    # a drag moves it); elsewhere it pans, or starts a measurement with the
    # tool chosen.
    method leftPress {x y} {
        set I(drag) [list left $x $y 0]
        if {![::view::doc isOpen]} {
            return
        }
        set id [my ItemAt $x $y]
        if {$id ne ""} {
            set I(selected) $id
            set I(drag) [list move $id $x $y {*}[dict get $I(items) $id]]
            my Changed
            return
        }
        if {$I(tool) eq "pan"} {
            return
        }
        # The ends are the centres of the pixels under the pointer.
        lassign [::view::renderer toSource $x $y] sx sy
        set id $I(next)
        incr I(next)
        dict set I(items) $id [list $I(tool) $sx $sy $sx $sy]
        set I(selected) $id
        set I(drag) [list draw $id $x $y]
        my Changed
    }

    method leftDrag {x y} {
        set I(pointer) [list $x $y]
        switch -exact -- [lindex $I(drag) 0] {
            draw {
                set id [lindex $I(drag) 1]
                lassign [::view::renderer toSource $x $y] sx sy
                dict set I(items) $id [lreplace [dict get $I(items) $id] 3 4 $sx $sy]
            }
            move {
                lassign $I(drag) - id x0 y0 kind ax ay bx by
                lassign [::view::renderer toSource $x0 $y0] sx0 sy0
                lassign [::view::renderer toSource $x $y] sx sy
                set dx [expr {$sx - $sx0}]
                set dy [expr {$sy - $sy0}]
                dict set I(items) $id [list $kind [expr {$ax + $dx}] [expr {$ay + $dy}] \
                    [expr {$bx + $dx}] [expr {$by + $dy}]]
            }
            left {
                if {$I(tool) eq "pan" || ![::view::doc isOpen]} {
                    my PanTo $x $y
                    lset I(drag) 3 1
                }
            }
        }
        my Changed
    }

    method leftRelease {x y} {
        switch -exact -- [lindex $I(drag) 0] {
            draw {
                my leftDrag $x $y
                lassign $I(drag) - id x0 y0
                # A click draws nothing: it only takes the selection away.
                if {$x == $x0 && $y == $y0} {
                    my Forget $id
                    set I(selected) {}
                }
            }
            move {
                my leftDrag $x $y
            }
            left {
                # A click beside every item takes the selection away.
                if {![lindex $I(drag) 3] && $x == [lindex $I(drag) 1] && $y == [lindex $I(drag) 2]} {
                    set I(selected) {}
                }
            }
        }
        set I(drag) {}
        my Changed
    }

    method Changed {} {
        event generate . <<InteractionChanged>>
    }
}
