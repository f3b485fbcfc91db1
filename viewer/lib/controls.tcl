# What the user's inputs do to the view: each procedure changes V and
# schedules a refresh.

# Moves the picture by a screen distance: the pan changes by the source
# distance that it stands for.
proc ::view::panBy {dx dy} {
    variable V
    lassign [screenToSource $dx $dy [currentScale]] sx sy
    set V(xpan) [expr {$V(xpan) + $sx}]
    set V(ypan) [expr {$V(ypan) + $sy}]
    schedule
}

# Zooms by a factor, keeping the source point under screen position (x, y)
# where it is: the pan changes by R(M o) (1/new - 1/old).
proc ::view::zoomAt {x y factor} {
    variable V
    variable zoomMin
    variable zoomMax
    if {$V(sliceFile) eq ""} {
        return
    }
    set old [currentScale]
    set new [expr {min(max($old * $factor, $zoomMin), $zoomMax)}]
    set u [expr {$x - $V(dw) / 2.0}]
    set v [expr {$y - $V(dh) / 2.0}]
    lassign [screenToSource $u $v 1.0] ou ov
    set k [expr {1.0 / $new - 1.0 / $old}]
    set V(xpan) [expr {$V(xpan) + $ou * $k}]
    set V(ypan) [expr {$V(ypan) + $ov * $k}]
    set V(scale) $new
    schedule
}

proc ::view::zoomCentre {factor} {
    variable V
    zoomAt [expr {$V(dw) / 2.0}] [expr {$V(dh) / 2.0}] $factor
}

proc ::view::rotate {degrees} {
    variable V
    # Kept within (-360, 360) so that the status line stays readable.
    set V(angle) [expr {fmod($V(angle) + $degrees, 360.0)}]
    schedule
}

proc ::view::mirror {which} {
    variable V
    set V(mirror$which) [expr {!$V(mirror$which)}]
    schedule
}

proc ::view::setMethod {code} {
    variable V
    set V(method) $code
    schedule
}

proc ::view::setWindow {level width} {
    variable V
    set V(level) $level
    set V(ww) [expr {max(1, $width)}]
    schedule
}

proc ::view::autoWindowAction {how} {
    variable V
    if {$V(sliceFile) eq "" || $V(pformat) ne "i16"} {
        return
    }
    setWindow {*}[autoWindow $how]
}

proc ::view::resetWindow {} {
    variable V
    setWindow $V(level0) $V(ww0)
}

proc ::view::fit {} {
    variable V
    set V(scale) fit
    set V(xpan) 0.0
    set V(ypan) 0.0
    schedule
}

proc ::view::resetView {} {
    variable V
    set V(angle) 0.0
    set V(mirrorh) 0
    set V(mirrorv) 0
    fit
}

# Steps through the slices of a volume; the first and last stay put.
proc ::view::stepSlice {delta} {
    variable V
    if {$V(slices) < 2} {
        return
    }
    set k [expr {min(max($V(slice) + $delta, 0), $V(slices) - 1)}]
    if {$k == $V(slice)} {
        return
    }
    if {[catch {loadSlice $k} message]} {
        fail $message
        return
    }
    schedule
}

# Right drag: down raises the level, right widens the window. The step grows
# with the width so that narrow and wide windows both feel responsive.
proc ::view::windowDragStart {x y} {
    variable V
    set V(windowDrag) 1
    set V(drag) [list $x $y $V(level) $V(ww) [expr {max(1.0, $V(ww) / 256.0)}]]
}

# The release draws the picture with the method chosen again.
proc ::view::windowDragEnd {} {
    variable V
    set V(windowDrag) 0
    set V(drag) {}
    schedule
}

proc ::view::windowDrag {x y} {
    variable V
    if {[llength $V(drag)] != 5 || $V(pformat) ne "i16"} {
        return
    }
    lassign $V(drag) x0 y0 level0 width0 step
    setWindow [expr {round($level0 + ($y - $y0) * $step)}] \
              [expr {round($width0 + ($x - $x0) * $step)}]
}

# Left drag: pans, or measures with the tool chosen.
proc ::view::leftPress {x y} {
    variable V
    set V(drag) [list $x $y]
    if {$V(tool) ne "pan" && $V(sliceFile) ne ""} {
        measureStart $x $y
    }
}

proc ::view::leftDrag {x y} {
    variable V
    if {$V(tool) ne "pan"} {
        measureDrag $x $y
        return
    }
    if {[llength $V(drag)] != 2} {
        return
    }
    lassign $V(drag) x0 y0
    set V(drag) [list $x $y]
    panBy [expr {$x - $x0}] [expr {$y - $y0}]
}

proc ::view::leftRelease {x y} {
    variable V
    if {$V(tool) ne "pan" && $V(sliceFile) ne ""} {
        measureEnd $x $y
    }
    set V(drag) {}
}

# The pointer moved over the view: remember where, show what lies there.
proc ::view::pointerAt {x y} {
    variable V
    set V(pointer) [list $x $y]
    showReadout
}

proc ::view::pointerLeft {} {
    variable V
    set V(pointer) {}
    showReadout
}

proc ::view::showReadout {} {
    variable V
    if {!$V(gui)} {
        return
    }
    set text {}
    # Only where the photo lies: the direct drawing covers the picture alone.
    if {$V(pointer) ne "" && $V(sliceFile) ne "" && $V(map) ne ""} {
        lassign $V(pointer) x y
        lassign $V(place) px py
        if {$x >= $px && $y >= $py && $x < $px + [image width $V(shown)]
                && $y < $py + [image height $V(shown)]} {
            # A file that went away or shrank since it was opened has no
            # value to show; the readout stays empty rather than failing on
            # every pointer motion.
            if {[catch {readout {*}[pixelAt $x $y]} text]} {
                set text {}
            }
        }
    }
    .readout configure -text $text
}
