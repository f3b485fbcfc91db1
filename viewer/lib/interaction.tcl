# The interaction: what the mouse is doing (drags, the tool of the left
# button, where the pointer is) and the measurements it made. Only this
# module writes them; a change is announced with the virtual event
# <<InteractionChanged>> on the main window. The mouse reaches the view and
# the document through their methods.
#
# Measurements are items, each with an id, held in source coordinates:
# kind ruler with its two ends, or kind box or ellipse with two corners of
# the box (the ellipse is inscribed in it). For now one ruler and one region
# are kept: a new one replaces the one before of its class.

oo::class create ::view::Interaction {
    # State, by key:
    #  drag     what the current drag started from: {}, {left x y} or
    #           {right x y level width step gray} (gray: the window applies)
    #  tool     what a left drag does: pan, ruler, box or ellipse
    #  pointer  last pointer position on the canvas, {} when outside
    #  items    id -> {kind x0 y0 x1 y1} of each measurement, in order
    #  texts    id -> what a region's statistics say, once its drag ended
    #  editing  the id of the item that the left drag draws, {} for none
    #  next     the id of the next item
    variable I

    constructor {} {
        array set I {drag {} tool pan pointer {} items {} texts {} editing {} next 1}
    }

    method get {key} {
        return $I($key)
    }

    # The measurements, in the order made: {id kind x0 y0 x1 y1 text} each;
    # the text is {} for a region whose drag goes on.
    method measurements {} {
        set result {}
        dict for {id item} $I(items) {
            set text [expr {[dict exists $I(texts) $id] ? [dict get $I(texts) $id] : ""}]
            lappend result [list $id {*}$item $text]
        }
        return $result
    }

    method setTool {tool} {
        set I(tool) $tool
        my Changed
    }

    method clear {} {
        set I(items) {}
        set I(texts) {}
        set I(editing) {}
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

    # ------------------------------------------------------------ left drag

    # Left drag: pans, or measures with the tool chosen.
    method leftPress {x y} {
        set I(drag) [list left $x $y]
        if {$I(tool) eq "pan" || ![::view::doc isOpen]} {
            return
        }
        # The ends are the centres of the pixels under the pointer.
        lassign [::view::renderer toSource $x $y] sx sy
        set class [expr {$I(tool) eq "ruler" ? "ruler" : "region"}]
        dict for {id item} $I(items) {
            if {[my Class [lindex $item 0]] eq $class} {
                dict unset I(items) $id
                dict unset I(texts) $id
            }
        }
        set I(editing) $I(next)
        incr I(next)
        dict set I(items) $I(editing) [list $I(tool) $sx $sy $sx $sy]
        my Changed
    }

    method leftDrag {x y} {
        set I(pointer) [list $x $y]
        if {$I(editing) ne ""} {
            lassign [::view::renderer toSource $x $y] sx sy
            set item [dict get $I(items) $I(editing)]
            dict set I(items) $I(editing) [lreplace $item 3 4 $sx $sy]
            my Changed
        } elseif {$I(tool) eq "pan" && [lindex $I(drag) 0] eq "left"} {
            lassign $I(drag) - x0 y0
            set I(drag) [list left $x $y]
            ::view::view panBy [expr {$x - $x0}] [expr {$y - $y0}]
        }
        my Changed
    }

    method leftRelease {x y} {
        if {$I(editing) ne ""} {
            my leftDrag $x $y
            set item [dict get $I(items) $I(editing)]
            if {[my Class [lindex $item 0]] eq "region"} {
                dict set I(texts) $I(editing) [::view::regionText ::view::doc {*}$item]
            }
            set I(editing) {}
            my Changed
        }
        set I(drag) {}
    }

    method Class {kind} {
        expr {$kind eq "ruler" ? "ruler" : "region"}
    }

    method Changed {} {
        event generate . <<InteractionChanged>>
    }
}
