# The histogram of the slice shown, or of the region selected: counts of
# the stored samples, binned for a plot of a given number of columns. Only
# computes (in a job when large: it counts with stats.tcl's procedures,
# which make room for events); ui.tcl draws it with the window marked.

# The counts of a document's samples in a region {kind x0 y0 x1 y1}, or in
# the whole slice for {}: for gray one dict of stored value -> count, for
# colour a list of three (R, G, B).
proc ::view::histogramCounts {doc region} {
    set w [$doc get width]
    set h [$doc get height]
    if {$region eq ""} {
        set spans [list [list 0 $h 0 [expr {$w - 1}]]]
    } else {
        set spans [lmap row [regionRows {*}$region $w $h] {
            lassign $row r c0 c1
            list $r 1 $c0 $c1
        }]
    }
    rowCounts $doc $spans
}

# Bins counts (a dict value -> count) into at most n bins of equal width
# over lo..hi, the least and greatest value: {lo hi size bins} with size
# values a bin, {} when there are no counts.
proc ::view::histogramBins {counts n} {
    set sorted [sortedCounts $counts 0]
    if {$sorted eq ""} {
        return {}
    }
    set lo [lindex $sorted 0]
    set hi [lindex $sorted end-1]
    set size [expr {max(1, ($hi - $lo + $n) / $n)}]
    set bins [lrepeat [expr {($hi - $lo) / $size + 1}] 0]
    set i 0
    foreach {v count} $sorted {
        set b [expr {($v - $lo) / $size}]
        lset bins $b [expr {[lindex $bins $b] + $count}]
        if {[incr i] % 4096 == 0} {
            breathe
        }
    }
    list $lo $hi $size $bins
}

# The histogram for a plot n columns wide: {channel bins ...}, one
# histogramBins per channel (gray: one).
proc ::view::histogram {doc region n} {
    set counts [histogramCounts $doc $region]
    if {[$doc get pformat] eq "i16"} {
        set counts [list $counts]
    }
    lmap channel $counts {histogramBins $channel $n}
}
