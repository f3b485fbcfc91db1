# Measurements: what a ruler and a box or ellipse region of a document say,
# in the units of the readout. Rulers and regions are held in source
# coordinates (pixel (i, j) is the square [i, i+1) x [j, j+1)), so that
# they follow zoom, pan, turn and mirror; a region holds the pixels whose
# centres (i + 0.5, j + 0.5) lie inside it. The interaction owns them; these
# procedures only compute.

proc ::view::rulerText {doc x0 y0 x1 y1} {
    set dx [expr {$x1 - $x0}]
    set dy [expr {$y1 - $y0}]
    set text [format "distance %.1f px" [expr {hypot($dx, $dy)}]]
    set spacing [$doc get spacing]
    if {[llength $spacing] == 2} {
        lassign $spacing rowmm colmm
        append text [format " (%.1f mm)" [expr {hypot($dx * $colmm, $dy * $rowmm)}]]
    }
    return $text
}

# The pixels of a region of a w x h picture: for each row with any,
# {row firstColumn lastColumn}.
proc ::view::regionRows {kind x0 y0 x1 y1 w h} {
    set left [expr {min($x0, $x1)}]
    set right [expr {max($x0, $x1)}]
    set top [expr {min($y0, $y1)}]
    set bottom [expr {max($y0, $y1)}]
    set cx [expr {($left + $right) / 2.0}]
    set rx [expr {($right - $left) / 2.0}]
    set cy [expr {($top + $bottom) / 2.0}]
    set ry [expr {($bottom - $top) / 2.0}]
    set rows {}
    # Row r has its centres at r + 0.5.
    set r0 [expr {max(0, int(ceil($top - 0.5)))}]
    set r1 [expr {min($h - 1, int(floor($bottom - 0.5)))}]
    for {set r $r0} {$r <= $r1} {incr r} {
        if {$kind eq "ellipse"} {
            if {$ry <= 0} {
                continue
            }
            set k [expr {1.0 - (($r + 0.5 - $cy) / $ry) ** 2}]
            if {$k < 0} {
                continue
            }
            set half [expr {$rx * sqrt($k)}]
            set a [expr {$cx - $half}]
            set b [expr {$cx + $half}]
        } else {
            set a $left
            set b $right
        }
        set c0 [expr {max(0, int(ceil($a - 0.5)))}]
        set c1 [expr {min($w - 1, int(floor($b - 0.5)))}]
        if {$c1 >= $c0} {
            lappend rows [list $r $c0 $c1]
        }
    }
    return $rows
}

# Count, mean, standard deviation (of the population), min and max of the
# region's samples; for RGB one set per channel. The sums are taken over the
# distinct values of a histogram, in integers where the values are.
proc ::view::regionStats {doc kind x0 y0 x1 y1} {
    set spans [lmap row [regionRows $kind $x0 $y0 $x1 $y1 [$doc get width] [$doc get height]] {
        lassign $row r c0 c1
        list $r 1 $c0 $c1
    }]
    set n 0
    foreach span $spans {
        incr n [expr {[lindex $span 3] - [lindex $span 2] + 1}]
    }
    set counts [rowCounts $doc $spans]
    if {[$doc get pformat] eq "i16"} {
        set counts [list $counts]
        set scaled [expr {[$doc get slope] != 1 || [$doc get intercept] != 0}]
    } else {
        set scaled 0
    }
    set result [list $n]
    foreach channel $counts {
        if {$n == 0} {
            lappend result {}
            continue
        }
        set sum 0
        set sq 0
        set lo {}
        set hi {}
        set i 0
        foreach {v count} [sortedCounts $channel 0] {
            if {[incr i] % 4096 == 0} {
                breathe
            }
            if {$scaled} {
                set v [$doc modality $v]
            }
            set sum [expr {$sum + $count * $v}]
            set sq [expr {$sq + $count * $v * $v}]
            if {$lo eq "" || $v < $lo} {
                set lo $v
            }
            if {$hi eq "" || $v > $hi} {
                set hi $v
            }
        }
        set mean [expr {double($sum) / $n}]
        # n^2 var = n sq - sum^2, exact while the values are integers.
        set var [expr {max(0.0, double($n * $sq - $sum * $sum) / $n / $n)}]
        lappend result [list $mean [expr {sqrt($var)}] $lo $hi]
    }
    return $result
}

proc ::view::regionText {doc kind x0 y0 x1 y1} {
    set stats [regionStats $doc $kind $x0 $y0 $x1 $y1]
    set n [lindex $stats 0]
    set text "$kind: $n px"
    set spacing [$doc get spacing]
    if {[llength $spacing] == 2} {
        lassign $spacing rowmm colmm
        append text [format " (%.1f mm\u00b2)" [expr {$n * $rowmm * $colmm}]]
    }
    if {$n == 0} {
        return $text
    }
    set names [expr {[$doc get pformat] eq "i16" ? {{}} : {R G B}}]
    foreach name $names channel [lrange $stats 1 end] {
        lassign $channel mean sd lo hi
        append text [format "  %smean %.1f  sd %.1f  min %s  max %s" \
            [expr {$name eq "" ? "" : "$name "}] $mean $sd $lo $hi]
    }
    return $text
}

# The outline of a measurement in source coordinates, as a flat list of
# points: a ruler's two ends, a box's four corners, or 72 points of the
# ellipse inscribed in the box.
proc ::view::itemOutline {kind x0 y0 x1 y1} {
    switch -exact -- $kind {
        ruler {
            return [list $x0 $y0 $x1 $y1]
        }
        box {
            return [list $x0 $y0 $x1 $y0 $x1 $y1 $x0 $y1]
        }
    }
    set cx [expr {($x0 + $x1) / 2.0}]
    set cy [expr {($y0 + $y1) / 2.0}]
    set rx [expr {abs($x1 - $x0) / 2.0}]
    set ry [expr {abs($y1 - $y0) / 2.0}]
    set points {}
    for {set i 0} {$i < 72} {incr i} {
        set a [expr {$i * acos(-1) / 36.0}]
        lappend points [expr {$cx + $rx * cos($a)}] [expr {$cy + $ry * sin($a)}]
    }
    return $points
}

# The distance from point (x, y) to a polyline of flat points, closed when
# closed is 1.
proc ::view::distanceToOutline {x y points closed} {
    set best Inf
    set n [expr {[llength $points] / 2}]
    set segments [expr {$closed ? $n : $n - 1}]
    for {set i 0} {$i < $segments} {incr i} {
        lassign [lrange $points [expr {2 * $i}] [expr {2 * $i + 1}]] ax ay
        set j [expr {($i + 1) % $n}]
        lassign [lrange $points [expr {2 * $j}] [expr {2 * $j + 1}]] bx by
        set dx [expr {$bx - $ax}]
        set dy [expr {$by - $ay}]
        set len2 [expr {$dx * $dx + $dy * $dy}]
        set t [expr {$len2 == 0 ? 0.0 : max(0.0, min(1.0, (($x - $ax) * $dx + ($y - $ay) * $dy) / $len2))}]
        set best [expr {min($best, hypot($x - $ax - $t * $dx, $y - $ay - $t * $dy))}]
    }
    if {$n == 1} {
        lassign $points ax ay
        set best [expr {hypot($x - $ax, $y - $ay)}]
    }
    return $best
}
