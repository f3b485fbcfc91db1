# The plots over the picture, drawn after each drawing (ui.tcl's drawn) when
# what they show changed: the line profile of the selected ruler (bottom
# right) and the histogram of the slice or the selected region (bottom
# left), with the window's ramp marked. profile.tcl and histogram.tcl
# compute; the histogram is counted by a job (work.tcl) and drawn once its
# result is in histogramShown.

namespace eval ::view {
    # Size of each plot over the picture, and its margin from the edges.
    variable plotSize {280 130}
    variable plotMargin 8

    # Columns of the histogram's plot: at most this many bins.
    variable histogramColumns 260

    # {key result}: the last histogram computed, and what it was for.
    variable histogramShown {}

    # The key of the histogram asked for last: a newer one replaces its job.
    variable histogramAsked {}
}

# Draws the line profile of the selected ruler (bottom right) and the
# histogram of the slice or the selected region (bottom left), each when
# shown; the histogram is counted by a job and drawn once known.
proc ::view::drawPlots {} {
    set profileKey {}
    if {[interaction get profile] && [doc isOpen]} {
        set profileKey [list [dict get [doc slice] key] [interaction selection] [view get dw] [view get dh]]
    }
    show profile $profileKey [list ::view::drawProfile $profileKey]
    set histogramKey {}
    if {[interaction get histogram] && [doc isOpen]} {
        set region {}
        set item [interaction selection]
        if {$item ne "" && [lindex $item 1] ne "ruler"} {
            set region [lrange $item 1 5]
        }
        set histogramKey [list [dict get [doc slice] key] $region]
        variable histogramShown
        variable histogramAsked
        if {[lindex $histogramShown 0] ne $histogramKey
                && ($histogramAsked ne $histogramKey || ![work running histogram])} {
            set histogramAsked $histogramKey
            startHistogram $histogramKey $region
        }
    }
    show histogram [list $histogramKey [view get level] [view get ww] [view get dw] [view get dh] \
        [lindex $::view::histogramShown 0]] [list ::view::drawHistogram $histogramKey]
}

proc ::view::startHistogram {key region} {
    variable histogramColumns
    work start histogram "histogram" \
        [list ::view::histogram ::view::doc $region $histogramColumns] \
        [list apply {{key result} {
            set ::view::histogramShown [list $key $result]
            ::view::announce <<WorkChanged>>
        }} $key] \
        [list apply {{key} {
            expr {[::view::interaction get histogram] && [::view::doc isOpen]
                  && [lindex $key 0] eq [dict get [::view::doc slice] key]}
        }} $key]
}

# The frame of a plot at a corner of the view (left or right): returns
# its inner box {x0 y0 x1 y1}.
proc ::view::plotFrame {tag corner title} {
    variable plotSize
    variable plotMargin
    lassign $plotSize pw ph
    set dw [view get dw]
    set dh [view get dh]
    set x0 [expr {$corner eq "left" ? $plotMargin : $dw - $plotMargin - $pw}]
    set y0 [expr {$dh - $plotMargin - $ph}]
    .c create rectangle $x0 $y0 [expr {$x0 + $pw}] [expr {$y0 + $ph}] -fill gray10 \
        -outline gray50 -tags [list plot $tag]
    set id [.c create text [expr {$x0 + 4}] [expr {$y0 + 2}] -anchor nw -text $title -fill white \
        -font TkSmallCaptionFont -width [expr {$pw - 8}] -tags [list plot $tag]]
    # The plot starts below the title, however many lines it wraps to.
    set top [expr {max($y0 + 30, [lindex [.c bbox $id] 3] + 4)}]
    list [expr {$x0 + 10}] $top [expr {$x0 + $pw - 10}] [expr {max($top + 20, $y0 + $ph - 16)}]
}

# The colours of the channels of a plot.
proc ::view::channelColours {} {
    expr {[doc get pformat] eq "i16" ? {white} : {red green2 DodgerBlue}}
}

proc ::view::drawProfile {key} {
    .c delete profile
    if {$key eq ""} {
        return
    }
    set item [interaction selection]
    if {$item eq "" || [lindex $item 1] ne "ruler"} {
        plotFrame profile right "profile: select a ruler"
        return
    }
    lassign $item id kind x0 y0 x1 y1
    set profile [profile ::view::doc $x0 $y0 $x1 $y1]
    lassign [plotFrame profile right [profileText ::view::doc $id $profile]] bx0 by0 bx1 by1
    set values [dict get $profile values]
    set all [concat {*}$values]
    if {$all eq ""} {
        return
    }
    set lo [tcl::mathfunc::min {*}$all]
    set hi [tcl::mathfunc::max {*}$all]
    set n [llength [lindex $values 0]]
    foreach channel $values colour [channelColours] {
        set points {}
        set i 0
        foreach v $channel {
            set x [expr {$n == 1 ? ($bx0 + $bx1) / 2.0 : $bx0 + ($bx1 - $bx0) * $i / ($n - 1.0)}]
            set y [expr {$hi == $lo ? ($by0 + $by1) / 2.0 : $by1 - ($by1 - $by0) * ($v - $lo) / double($hi - $lo)}]
            lappend points $x $y
            incr i
        }
        if {$n == 1} {
            lappend points {*}$points
        }
        .c create line {*}$points -fill $colour -tags {plot profile}
    }
    .c create text $bx0 [expr {$by1 + 2}] -anchor nw -text "$lo .. $hi" -fill gray70 \
        -font TkSmallCaptionFont -tags {plot profile}
}

proc ::view::drawHistogram {key} {
    .c delete histogram
    if {$key eq ""} {
        return
    }
    set region [lindex $key 1]
    set title [expr {$region eq "" ? "histogram of the slice" : "histogram of region [interaction get selected]"}]
    variable histogramShown
    if {[lindex $histogramShown 0] ne $key} {
        plotFrame histogram left "$title: counting"
        return
    }
    lassign [plotFrame histogram left $title] bx0 by0 bx1 by1
    set channels [lindex $histogramShown 1]
    set gray [expr {[doc get pformat] eq "i16"}]
    set peak 0
    foreach bins $channels {
        if {$bins ne ""} {
            set peak [tcl::mathfunc::max $peak {*}[lindex $bins 3]]
        }
    }
    if {$peak == 0} {
        .c create text $bx0 $by0 -anchor nw -text "no pixel" -fill gray70 -tags {plot histogram}
        return
    }
    # Counts on a logarithmic scale, so that small peaks still show.
    set top [expr {log(1 + $peak)}]
    lassign [lindex $channels 0] lo hi
    foreach bins $channels colour [channelColours] {
        lassign $bins lo hi size counts
        set n [llength $counts]
        set points {}
        set i 0
        foreach count $counts {
            set x [expr {$bx0 + ($bx1 - $bx0) * ($i + 0.5) / $n}]
            lappend points $x $by1 $x [expr {$by1 - ($by1 - $by0) * log(1 + $count) / $top}]
            incr i
        }
        foreach {xa ya xb yb} $points {
            .c create line $xa $ya $xb $yb -fill $colour -tags {plot histogram}
        }
    }
    if {$gray} {
        # The window's ramp, in stored values: black up to its start, white
        # from its end on (raw2image's rule).
        lassign [renderer rawWindow [view get level] [view get ww]] rawLevel rawWidth
        set start [expr {$rawLevel - $rawWidth / 2}]
        set end [expr {$start + $rawWidth}]
        set span [expr {$hi - $lo + $size}]
        foreach v [list $start $end] {
            set x [expr {$bx0 + ($bx1 - $bx0) * ($v - $lo) / double($span)}]
            set x [expr {min(max($x, $bx0 - 6), $bx1 + 6)}]
            .c create line $x $by0 $x $by1 -fill orange -dash {4 2} -tags {plot histogram window}
        }
        set lo [doc modality $lo]
        set hi [doc modality $hi]
    }
    .c create text $bx0 [expr {$by1 + 2}] -anchor nw -text $lo -fill gray70 \
        -font TkSmallCaptionFont -tags {plot histogram}
    .c create text $bx1 [expr {$by1 + 2}] -anchor ne -text $hi -fill gray70 \
        -font TkSmallCaptionFont -tags {plot histogram}
}
