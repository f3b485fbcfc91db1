# Drawing the view. Two ways, chosen per refresh:
#  direct     raw2image straight into a photo of the picture's size on
#             screen, placed on the canvas: one call per window change, and
#             a pan only moves the canvas image. It serves point sampling
#             (raw2image's own) without a turn or mirror, and the methods
#             that draw pixel for pixel at scale 1, while that photo is
#             not much larger than the view.
#  transform  raw2image into a photo of the whole slice at its own size,
#             kept until the window or the slice changes, then transform
#             into a photo that covers the picture's part of the view and a
#             little more. transform pans by whole source pixels; the rest
#             of the pan moves the canvas image, which the margin covers.
#
# The mapping of transform, from a view position d to the source:
#     source = centre - pan + R(M (d - view centre)) / scale
# M mirrors, R(u, v) = (u cos t + v sin t, -u sin t + v cos t) turns by the
# angle t. Both ways draw this same mapping.

# The scale in screen pixels per source pixel, fit resolved as transform
# resolves it.
proc ::view::currentScale {} {
    variable V
    if {$V(scale) ne "fit"} {
        return $V(scale)
    }
    # Fit covers the picture as it stands on screen: a quarter turn swaps
    # its sides, any other angle needs the bounding box of the turn.
    set t [expr {$V(angle) * acos(-1) / 180.0}]
    set c [expr {abs(cos($t))}]
    set s [expr {abs(sin($t))}]
    if {$c < 1e-9} {set c 0.0}
    if {$s < 1e-9} {set s 0.0}
    set bw [expr {$V(width) * $c + $V(height) * $s}]
    set bh [expr {$V(width) * $s + $V(height) * $c}]
    expr {min(double($V(dw)) / $bw, double($V(dh)) / $bh)}
}

# The interpolation name in use: the user's, or else point at full size
# and above, and while the view shrinks the picture one that reads every
# row, since point drops rows: linear above half size, from it cubic-a,
# as linear's two taps no longer reach every row there.
proc ::view::currentMethod {} {
    variable V
    variable methods
    if {$V(method) ne ""} {
        return [lindex $methods [expr {$V(method) - 1}]]
    }
    set s [currentScale]
    expr {$s >= 1.0 ? "point" : ($s > 0.5 ? "linear" : "cubic-a")}
}

# Screen offset (u, v) from the view centre to a source offset from the
# source centre less the pan, and back.
proc ::view::screenToSource {u v s} {
    variable V
    if {$V(mirrorh)} {set u [expr {-$u}]}
    if {$V(mirrorv)} {set v [expr {-$v}]}
    set t [expr {$V(angle) * acos(-1) / 180.0}]
    list [expr {($u * cos($t) + $v * sin($t)) / $s}] \
         [expr {(-$u * sin($t) + $v * cos($t)) / $s}]
}

proc ::view::sourceToScreen {x y s} {
    variable V
    set t [expr {$V(angle) * acos(-1) / 180.0}]
    set u [expr {($x * cos($t) - $y * sin($t)) * $s}]
    set v [expr {($x * sin($t) + $y * cos($t)) * $s}]
    if {$V(mirrorh)} {set u [expr {-$u}]}
    if {$V(mirrorv)} {set v [expr {-$v}]}
    list $u $v
}

# The mapping on screen, as {ox oy cx cy s turned}: canvas point (ox, oy)
# shows source position (cx, cy), and s is the scale; turned 0 when the
# drawing has no turn or mirror. Once a picture is drawn it is the mapping
# of that drawing, rounding of its placement included, so that the readout
# names the pixel that is shown; before, the ideal one of V.
proc ::view::mapping {} {
    variable V
    if {$V(map) ne ""} {
        return $V(map)
    }
    list [expr {$V(dw) / 2.0}] [expr {$V(dh) / 2.0}] \
        [expr {$V(width) / 2.0 - $V(xpan)}] [expr {$V(height) / 2.0 - $V(ypan)}] \
        [currentScale] 1
}

# The source position under canvas point (x, y), and the canvas point of a
# source position.
proc ::view::toSource {x y} {
    lassign [mapping] ox oy cx cy s turned
    set u [expr {$x - $ox}]
    set v [expr {$y - $oy}]
    if {$turned} {
        lassign [screenToSource $u $v $s] u v
    } else {
        set u [expr {$u / $s}]
        set v [expr {$v / $s}]
    }
    list [expr {$cx + $u}] [expr {$cy + $v}]
}

proc ::view::toScreen {x y} {
    lassign [mapping] ox oy cx cy s turned
    set u [expr {$x - $cx}]
    set v [expr {$y - $cy}]
    if {$turned} {
        lassign [sourceToScreen $u $v $s] u v
    } else {
        set u [expr {$u * $s}]
        set v [expr {$v * $s}]
    }
    list [expr {$ox + $u}] [expr {$oy + $v}]
}

# The source pixel drawn at canvas pixel (x, y) by point sampling, which
# truncates the position plus one half toward zero.
proc ::view::pixelAt {x y} {
    lassign [toSource $x $y] sx sy
    list [expr {int($sx + 0.5)}] [expr {int($sy + 0.5)}]
}

# The bounding box {x0 y0 x1 y1} of the picture on screen at scale s, as
# the state V places it.
proc ::view::screenBox {s} {
    variable V
    set xs {}
    set ys {}
    foreach {x y} [list -0.5 -0.5 [expr {$V(width) - 0.5}] -0.5 \
            -0.5 [expr {$V(height) - 0.5}] [expr {$V(width) - 0.5}] [expr {$V(height) - 0.5}]] {
        lassign [sourceToScreen [expr {$x - $V(width) / 2.0 + $V(xpan)}] \
            [expr {$y - $V(height) / 2.0 + $V(ypan)}] $s] u v
        lappend xs [expr {$V(dw) / 2.0 + $u}]
        lappend ys [expr {$V(dh) / 2.0 + $v}]
    }
    list [tcl::mathfunc::min {*}$xs] [tcl::mathfunc::min {*}$ys] \
         [tcl::mathfunc::max {*}$xs] [tcl::mathfunc::max {*}$ys]
}

proc ::view::unturned {} {
    variable V
    expr {fmod($V(angle), 360.0) == 0 && !$V(mirrorh) && !$V(mirrorv)}
}

proc ::view::mirrorWord {} {
    variable V
    return [expr {$V(mirrorh) ? "h" : ""}][expr {$V(mirrorv) ? "v" : ""}]
}

# Draws the view. The key of each step tells whether its photo already
# holds what is needed, so a pan or a readout never redoes work.
proc ::view::render {} {
    variable V
    variable identityAtOne
    variable slowDraw
    if {$V(sliceFile) eq "" || $V(dw) < 1 || $V(dh) < 1} {
        return
    }
    set s [currentScale]
    set method [currentMethod]
    # While the window is dragged over a picture whose last full drawing
    # was slow, the drag is drawn with point sampling straight from the
    # file, and the method chosen once the button is released.
    if {$V(windowDrag) && $V(slowDraw) && [unturned]} {
        set method point
    }
    lassign [rawWindow] rawLevel rawWidth
    set fw [expr {max(1, round($V(width) * $s))}]
    set fh [expr {max(1, round($V(height) * $s))}]
    if {[unturned] && ($method eq "point" || ($s == 1.0 && $method in $identityAtOne))
            && $fw * $fh <= 2 * $V(dw) * $V(dh)} {
        set V(path) direct
        set key [list direct $V(sliceFile) $V(sliceKey) $V(width) $V(height) $V(pformat) \
            $rawLevel $rawWidth $fw $fh]
        if {$key ne $V(shownKey)} {
            $V(shown) configure -width $fw -height $fh
            ::phomat::raw2image $V(shown) -file $V(sliceFile) -width $V(width) \
                -height $V(height) -pformat $V(pformat) -wl $rawLevel -ww $rawWidth
            set V(shownKey) $key
        }
        # raw2image puts the source centre on the photo centre, at the
        # scale that fits the picture into the photo.
        set V(map) {}
        lassign [toScreen [expr {$V(width) / 2.0}] [expr {$V(height) / 2.0}]] cx cy
        set V(place) [list [expr {round($cx - $fw / 2.0)}] [expr {round($cy - $fh / 2.0)}]]
        lassign $V(place) px py
        set V(map) [list [expr {$px + $fw / 2.0}] [expr {$py + $fh / 2.0}] \
            [expr {$V(width) / 2.0}] [expr {$V(height) / 2.0}] \
            [expr {min(double($fw) / $V(width), double($fh) / $V(height))}] 0]
    } else {
        set V(path) transform
        set start [clock microseconds]
        set skey [list $V(sliceFile) $V(sliceKey) $V(width) $V(height) $V(pformat) \
            $rawLevel $rawWidth]
        if {$skey ne $V(sourceKey)} {
            if {$V(source) eq ""} {
                set V(source) [image create photo]
            }
            $V(source) configure -width $V(width) -height $V(height)
            ::phomat::raw2image $V(source) -file $V(sliceFile) -width $V(width) \
                -height $V(height) -pformat $V(pformat) -wl $rawLevel -ww $rawWidth
            set V(sourceKey) $skey
        }
        # The photo covers the picture's bounding box on screen, within the
        # view: transparent margins would cost transform and Tk as much as
        # picture. The extra margin covers the shift by the rest of the pan.
        set margin [expr {int(ceil($s * 0.71)) + 1}]
        lassign [screenBox $s] x0 y0 x1 y1
        set x0 [expr {max(-$margin, int(floor($x0)) - $margin)}]
        set y0 [expr {max(-$margin, int(floor($y0)) - $margin)}]
        set x1 [expr {min($V(dw) + $margin, int(ceil($x1)) + $margin)}]
        set y1 [expr {min($V(dh) + $margin, int(ceil($y1)) + $margin)}]
        # Sides of the view's parity keep the photo's pixels on the view's
        # grid of source positions, ties of point sampling included.
        set pw [expr {max(2, $x1 - $x0)}]
        set ph [expr {max(2, $y1 - $y0)}]
        incr pw [expr {($pw - $V(dw)) % 2}]
        incr ph [expr {($ph - $V(dh)) % 2}]
        # The source point at the photo's centre, whose distance from the
        # source centre is the pan transform is given, in whole pixels.
        lassign [screenToSource [expr {$x0 + $pw / 2.0 - $V(dw) / 2.0}] \
            [expr {$y0 + $ph / 2.0 - $V(dh) / 2.0}] $s] u v
        set xpan [expr {round($V(xpan) - $u)}]
        set ypan [expr {round($V(ypan) - $v)}]
        set options [list -scale $s -angle $V(angle) -xpan $xpan -ypan $ypan \
            -interpolation $method]
        if {[mirrorWord] ne ""} {
            lappend options -mirror [mirrorWord]
        }
        set key [list transform $skey $pw $ph {*}$options]
        if {$key ne $V(shownKey)} {
            $V(shown) configure -width $pw -height $ph
            ::phomat::transform $V(source) $V(shown) {*}$options
            set V(shownKey) $key
            set V(slowDraw) [expr {[clock microseconds] - $start > $slowDraw}]
        }
        # The photo's centre shows source point centre - (xpan, ypan); it
        # goes where the view shows that point.
        lassign [sourceToScreen [expr {$V(xpan) - $xpan}] [expr {$V(ypan) - $ypan}] $s] ox oy
        set V(place) [list [expr {round($V(dw) / 2.0 + $ox - $pw / 2.0)}] \
                           [expr {round($V(dh) / 2.0 + $oy - $ph / 2.0)}]]
        lassign $V(place) px py
        set V(map) [list [expr {$px + $pw / 2.0}] [expr {$py + $ph / 2.0}] \
            [expr {$V(width) / 2.0 - $xpan}] [expr {$V(height) / 2.0 - $ypan}] $s 1]
    }
    if {$V(gui)} {
        .c coords picture {*}$V(place)
    }
}

# Coalesces the work of a burst of events (a drag, a resize) into one
# refresh when Tk is idle: the refresh reads the state as the last event
# left it, so the last event is always the one shown.
proc ::view::schedule {} {
    variable V
    if {$V(pending) eq ""} {
        set V(pending) [after idle ::view::refresh]
    }
}

proc ::view::refresh {} {
    variable V
    set V(pending) {}
    incr V(refreshes)
    render
    if {$V(gui)} {
        drawMeasurements
        status
        showReadout
    }
}

# What the view shows, composed on black as it appears on screen, in a new
# photo of the view's size that the caller deletes.
proc ::view::viewPhoto {} {
    variable V
    set flat [image create photo -width $V(dw) -height $V(dh)]
    $flat put black -to 0 0 $V(dw) $V(dh)
    if {$V(sliceFile) eq ""} {
        return $flat
    }
    lassign $V(place) px py
    set x0 [expr {max(0, $px)}]
    set y0 [expr {max(0, $py)}]
    set x1 [expr {min($V(dw), $px + [image width $V(shown)])}]
    set y1 [expr {min($V(dh), $py + [image height $V(shown)])}]
    if {$x1 > $x0 && $y1 > $y0} {
        $flat copy $V(shown) -from [expr {$x0 - $px}] [expr {$y0 - $py}] \
            [expr {$x1 - $px}] [expr {$y1 - $py}] -to $x0 $y0 -compositingrule overlay
    }
    return $flat
}

# Writes what the view shows as PNG; transparent pixels are saved black.
proc ::view::savePng {path} {
    set flat [viewPhoto]
    try {
        $flat write $path -format png
    } finally {
        image delete $flat
    }
}
