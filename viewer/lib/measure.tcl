# Measurements: a distance ruler and a box or ellipse region, both held in
# source positions so that they follow zoom, pan, turn and mirror. The
# region's statistics are of the samples whose pixel centres lie inside it,
# in the units of the readout.

proc ::view::setTool {tool} {
    variable V
    set V(tool) $tool
    status
}

proc ::view::clearMeasurements {} {
    variable V
    set V(ruler) {}
    set V(region) {}
    set V(stats) {}
    drawMeasurements
}

# A left drag with a measuring tool: the first point stays, the second
# follows the pointer.
proc ::view::measureStart {x y} {
    variable V
    lassign [toSource $x $y] sx sy
    if {$V(tool) eq "ruler"} {
        set V(ruler) [list $sx $sy $sx $sy]
    } else {
        set V(region) [list $V(tool) $sx $sy $sx $sy]
        set V(stats) {}
    }
    drawMeasurements
}

proc ::view::measureDrag {x y} {
    variable V
    lassign [toSource $x $y] sx sy
    if {$V(tool) eq "ruler" && $V(ruler) ne ""} {
        lset V(ruler) 2 $sx
        lset V(ruler) 3 $sy
    } elseif {$V(region) ne ""} {
        lset V(region) 3 $sx
        lset V(region) 4 $sy
    }
    drawMeasurements
}

proc ::view::measureEnd {x y} {
    variable V
    measureDrag $x $y
    if {$V(tool) ne "ruler" && $V(region) ne ""} {
        set V(stats) [regionText {*}$V(region)]
        drawMeasurements
    }
}

proc ::view::rulerText {x0 y0 x1 y1} {
    variable V
    set dx [expr {$x1 - $x0}]
    set dy [expr {$y1 - $y0}]
    set text [format "distance %.1f px" [expr {hypot($dx, $dy)}]]
    if {[llength $V(spacing)] == 2} {
        lassign $V(spacing) rowmm colmm
        append text [format " (%.1f mm)" [expr {hypot($dx * $colmm, $dy * $rowmm)}]]
    }
    return $text
}

# The pixels of a region: for each row inside, {row firstColumn lastColumn}.
proc ::view::regionRows {kind x0 y0 x1 y1} {
    variable V
    set left [expr {min($x0, $x1)}]
    set right [expr {max($x0, $x1)}]
    set top [expr {min($y0, $y1)}]
    set bottom [expr {max($y0, $y1)}]
    set cx [expr {($left + $right) / 2.0}]
    set rx [expr {($right - $left) / 2.0}]
    set cy [expr {($top + $bottom) / 2.0}]
    set ry [expr {($bottom - $top) / 2.0}]
    set rows {}
    set r0 [expr {max(0, int(ceil($top)))}]
    set r1 [expr {min($V(height) - 1, int(floor($bottom)))}]
    for {set r $r0} {$r <= $r1} {incr r} {
        if {$kind eq "ellipse"} {
            if {$ry <= 0} {
                continue
            }
            set k [expr {1.0 - (($r - $cy) / $ry) ** 2}]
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
        set c0 [expr {max(0, int(ceil($a)))}]
        set c1 [expr {min($V(width) - 1, int(floor($b)))}]
        if {$c1 >= $c0} {
            lappend rows [list $r $c0 $c1]
        }
    }
    return $rows
}

# Count, mean, standard deviation (of the population), min and max of the
# region's samples; for RGB one set per channel. The sums are taken over the
# distinct values of a histogram, in integers where the values are.
proc ::view::regionStats {kind x0 y0 x1 y1} {
    variable V
    set spans [lmap row [regionRows $kind $x0 $y0 $x1 $y1] {
        lassign $row r c0 c1
        list $r 1 $c0 $c1
    }]
    set n 0
    foreach span $spans {
        incr n [expr {[lindex $span 3] - [lindex $span 2] + 1}]
    }
    set counts [rowCounts $spans]
    if {$V(pformat) eq "i16"} {
        set counts [list $counts]
        set scaled [expr {$V(slope) != 1 || $V(intercept) != 0}]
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
        foreach {v count} [sortedCounts $channel 0] {
            if {$scaled} {
                set v [modality $v]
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

proc ::view::regionText {kind x0 y0 x1 y1} {
    variable V
    set stats [regionStats $kind $x0 $y0 $x1 $y1]
    set n [lindex $stats 0]
    set text "$kind: $n px"
    if {[llength $V(spacing)] == 2} {
        lassign $V(spacing) rowmm colmm
        append text [format " (%.1f mm\u00b2)" [expr {$n * $rowmm * $colmm}]]
    }
    if {$n == 0} {
        return $text
    }
    set names [expr {$V(pformat) eq "i16" ? {{}} : {R G B}}]
    foreach name $names channel [lrange $stats 1 end] {
        lassign $channel mean sd lo hi
        append text [format "  %smean %.1f  sd %.1f  min %s  max %s" \
            [expr {$name eq "" ? "" : "$name "}] $mean $sd $lo $hi]
    }
    return $text
}

# Draws the ruler and the region over the picture, in screen positions.
proc ::view::drawMeasurements {} {
    variable V
    if {!$V(gui)} {
        return
    }
    .c delete measure
    set texts {}
    if {$V(ruler) ne ""} {
        lassign $V(ruler) x0 y0 x1 y1
        .c create line {*}[toScreen $x0 $y0] {*}[toScreen $x1 $y1] \
            -fill yellow -width 2 -arrow both -tags measure
        lappend texts [rulerText $x0 $y0 $x1 $y1]
    }
    if {$V(region) ne ""} {
        lassign $V(region) kind x0 y0 x1 y1
        set points {}
        if {$kind eq "ellipse"} {
            set cx [expr {($x0 + $x1) / 2.0}]
            set cy [expr {($y0 + $y1) / 2.0}]
            set rx [expr {abs($x1 - $x0) / 2.0}]
            set ry [expr {abs($y1 - $y0) / 2.0}]
            for {set i 0} {$i < 72} {incr i} {
                set a [expr {$i * acos(-1) / 36.0}]
                lappend points {*}[toScreen [expr {$cx + $rx * cos($a)}] [expr {$cy + $ry * sin($a)}]]
            }
        } else {
            foreach {x y} [list $x0 $y0 $x1 $y0 $x1 $y1 $x0 $y1] {
                lappend points {*}[toScreen $x $y]
            }
        }
        .c create polygon {*}$points -outline cyan -fill {} -width 2 -tags measure
        if {$V(stats) ne ""} {
            lappend texts $V(stats)
        }
    }
    .measure configure -text [join $texts "    "]
}
