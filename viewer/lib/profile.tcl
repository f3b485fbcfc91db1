# The line profile: the values along a ruler, at every source pixel the
# ruler crosses (pixel (i, j) is the unit square [i, i+1) x [j, j+1), so a
# ruler through a corner of four pixels steps diagonally, into the pixel
# that holds the corner), with their minimum, maximum and mean. Only
# computes; ui.tcl draws it.

# Along one axis, for a segment from start moving by d over its length and
# starting in cell: the fraction of the segment at which it meets the next
# cell edge, and how much one cell adds to it (Inf when it does not move).
proc ::view::Crossings {start d cell} {
    if {$d == 0} {
        return {Inf Inf}
    }
    set edge [expr {$d > 0 ? $cell + 1 : $cell}]
    list [expr {($edge - $start) / $d}] [expr {1.0 / abs($d)}]
}

# The pixels {col row ...} that the segment from (x0, y0) to (x1, y1)
# crosses, in order from (x0, y0), those outside a w x h picture left out.
proc ::view::profilePixels {x0 y0 x1 y1 w h} {
    set col [expr {int(floor($x0))}]
    set row [expr {int(floor($y0))}]
    set lastCol [expr {int(floor($x1))}]
    set lastRow [expr {int(floor($y1))}]
    set dx [expr {double($x1 - $x0)}]
    set dy [expr {double($y1 - $y0)}]
    set stepX [expr {$dx > 0 ? 1 : -1}]
    set stepY [expr {$dy > 0 ? 1 : -1}]
    lassign [Crossings $x0 $dx $col] nextX deltaX
    lassign [Crossings $y0 $dy $row] nextY deltaY
    set pixels {}
    set steps [expr {abs($lastCol - $col) + abs($lastRow - $row)}]
    for {set i 0} {$i <= $steps} {incr i} {
        if {$col >= 0 && $row >= 0 && $col < $w && $row < $h} {
            lappend pixels $col $row
        }
        if {$col == $lastCol && $row == $lastRow} {
            break
        }
        # Through a corner both change at once: the segment touches the
        # two pixels beside it in one point, which belongs to neither.
        set t [expr {min($nextX, $nextY)}]
        if {$nextX == $t} {
            incr col $stepX
            set nextX [expr {$nextX + $deltaX}]
            incr i [expr {$nextY == $t}]
        }
        if {$nextY == $t} {
            incr row $stepY
            set nextY [expr {$nextY + $deltaY}]
        }
    }
    return $pixels
}

# The profile of a document's slice along a ruler: a dict of pixels (as
# profilePixels), values (one list per channel: the value shown for gray,
# R, G and B for colour) and stats (per channel {min max mean}; {} when the
# ruler crosses no pixel of the picture).
proc ::view::profile {doc x0 y0 x1 y1} {
    set pixels [profilePixels $x0 $y0 $x1 $y1 [$doc get width] [$doc get height]]
    set gray [expr {[$doc get pformat] eq "i16"}]
    set channels [expr {$gray ? {{}} : {{} {} {}}}]
    foreach {col row} $pixels {
        set samples [$doc readSamples $col $row 1]
        if {$gray} {
            lset channels 0 end+1 [$doc modality [lindex $samples 0]]
        } else {
            foreach i {0 1 2} {
                lset channels $i end+1 [lindex $samples $i]
            }
        }
    }
    set stats {}
    if {[llength $pixels] > 0} {
        foreach values $channels {
            lappend stats [list [tcl::mathfunc::min {*}$values] [tcl::mathfunc::max {*}$values] \
                [expr {[tcl::mathop::+ 0.0 {*}$values] / [llength $values]}]]
        }
    }
    dict create pixels $pixels values $channels stats $stats
}

# What the profile says in words.
proc ::view::profileText {doc id profile} {
    set n [expr {[llength [dict get $profile pixels]] / 2}]
    set text "profile of $id: $n px"
    set names [expr {[$doc get pformat] eq "i16" ? {{}} : {R G B}}]
    foreach name $names stats [dict get $profile stats] {
        lassign $stats lo hi mean
        append text [format "  %smin %s  max %s  mean %.1f" \
            [expr {$name eq "" ? "" : "$name "}] $lo $hi $mean]
    }
    return $text
}
