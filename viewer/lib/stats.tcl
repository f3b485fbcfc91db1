# Statistics of samples for the auto window and the region readout.
#
# A 2048 x 2048 slice is 4 million samples; a Tcl command run once per
# sample costs tens of ns, and a list of them (binary scan s*) about 50 ns a
# sample more, so the slice is never made into a list. Instead its bytes
# become a string of one character per sample (encoding "unicode" takes each
# 16-bit word as a character code), on which regexp, string map and split
# run at C speed:
#  - a rank near either end (min, max, the 1st or 99th percentile) is found
#    from a subsample's guess v: the samples beyond v are taken out with one
#    regsub that deletes the runs outside a character class, and the count
#    of v itself with one string map. Only those few samples are counted in Tcl. When the guess
#    was wrong the guess moves outwards and the search repeats, so the
#    result is always exact.
#  - a region's mean, sd, min and max come from a histogram of its
#    characters: split shares one object per distinct character, and the
#    sums are then taken over distinct values, in integers.
# Tcl 8.6 joins a high and a low surrogate (a sample in -10240..-9217 next to
# one in -9216..-8193) into one character in split, and drops some lone ones
# in the conversion, so a slice holding any sample of -10240..-8193 (rare in
# practice: CT numbers stop at -1024) is counted from integers instead. The
# class that takes out a tail also holds that range, so that finding one
# costs no scan of its own.

# The signed value of a character of a sample string.
proc ::view::charValue {c} {
    scan $c %c u
    expr {$u >= 32768 ? $u - 65536 : $u}
}

proc ::view::valueChar {v} {
    format %c [expr {$v & 0xffff}]
}

# A regexp bracket matching the characters of the signed values of the
# ranges {lo hi ...}, {} when there are none.
proc ::view::valueClass {ranges} {
    set class {}
    foreach {lo hi} $ranges {
        set lo [expr {max($lo, -32768)}]
        set hi [expr {min($hi, 32767)}]
        if {$lo > $hi} {
            continue
        }
        if {$lo < 0} {
            append class [format {\u%04x-\u%04x} [expr {$lo & 0xffff}] [expr {min($hi, -1) & 0xffff}]]
        }
        if {$hi >= 0} {
            append class [format {\u%04x-\u%04x} [expr {max($lo, 0)}] $hi]
        }
    }
    expr {$class eq "" ? "" : "\[$class\]"}
}

# The values whose characters are surrogates.
namespace eval ::view {
    variable surrogates {-10240 -8193}
}

# Whether the string converted from n samples holds one character each.
proc ::view::charsKept {s n} {
    expr {[string length $s] == $n && ![regexp {[\ud800-\udfff]} $s]}
}

# The slice a document shows as a string of one character per i16 sample,
# unchecked (see charsKept). Kept for that slice of that document.
namespace eval ::view {
    # {key chars}: the slice's key and its string, {} before one is made.
    variable sliceChars {}
}

proc ::view::sliceChars {doc} {
    variable sliceChars
    variable statsBlock
    set key [dict get [$doc slice] key]
    if {[lindex $sliceChars 0] ne $key} {
        # Read and converted in blocks of whole rows (an even number of
        # bytes, so no sample is cut), with room for events between them;
        # the cache holds only a whole slice.
        set width [$doc get width]
        set height [$doc get height]
        set rows [expr {max(1, $statsBlock / $width)}]
        set s {}
        for {set r 0} {$r < $height} {incr r $rows} {
            set count [expr {wide(min($rows, $height - $r)) * $width}]
            append s [encoding convertfrom unicode [$doc readBytes 0 $r $count]]
            breathe [expr {double($r) / $height}]
        }
        set sliceChars [list $key $s]
    }
    lindex $sliceChars 1
}

# Whether the string of the document's slice is already at hand.
proc ::view::haveSliceChars {doc} {
    variable sliceChars
    expr {[lindex $sliceChars 0] eq [dict get [$doc slice] key]}
}

# {value count ...} in increasing value from a dict of counts keyed by
# sample characters (chars 1) or by integers (chars 0).
proc ::view::sortedCounts {counts chars} {
    set pairs {}
    set i 0
    dict for {key count} $counts {
        lappend pairs [list [expr {$chars ? [charValue $key] : $key}] $count]
        if {[incr i] % 4096 == 0} {
            breathe
        }
    }
    concat {*}[lsort -integer -index 0 $pairs]
}

# Counts of the characters of s, a block at a time.
proc ::view::charCounts {s} {
    variable statsBlock
    set counts {}
    set n [string length $s]
    for {set at 0} {$at < $n} {incr at $statsBlock} {
        foreach c [split [string range $s $at [expr {$at + $statsBlock - 1}]] ""] {
            dict incr counts $c
        }
        breathe [expr {double($at) / $n}]
    }
    return $counts
}

# What the statistics do between two chances for events: this many samples
# are counted, read or searched.
namespace eval ::view {
    variable statsBlock 32768
}

# regsub -all of re with {} over s, a block at a time (re deletes runs of
# characters, so a run cut by a block's end goes in two parts all the same).
proc ::view::deleteRuns {re s} {
    variable statsBlock
    set kept {}
    set n [string length $s]
    set block [expr {4 * $statsBlock}]
    for {set at 0} {$at < $n} {incr at $block} {
        regsub -all $re [string range $s $at [expr {$at + $block - 1}]] {} part
        append kept $part
        breathe [expr {double($at) / $n}]
    }
    return $kept
}

# How many times the character c stands in s, a block at a time.
proc ::view::charCount {c s} {
    variable statsBlock
    set count 0
    set n [string length $s]
    set block [expr {4 * $statsBlock}]
    for {set at 0} {$at < $n} {incr at $block} {
        set part [string range $s $at [expr {$at + $block - 1}]]
        incr count [expr {[string length $part] - [string length [string map [list $c {}] $part]]}]
        breathe [expr {double($at) / $n}]
    }
    return $count
}

# The value at 0-based rank k of {value count ...} in increasing value.
proc ::view::rankIn {sorted k} {
    foreach {v count} $sorted {
        if {$k < $count} {
            return $v
        }
        incr k -$count
    }
    error "rank past the end of the samples"
}

# The values at the given 0-based ranks (in increasing order) of the i16
# samples of the document's slice, exactly.
proc ::view::sliceRanks {doc ranks} {
    variable percentileSamples
    set width [$doc get width]
    set height [$doc get height]
    set n [expr {wide($width) * $height}]
    set s [sliceChars $doc]
    # The guesses come from every step-th row: whole rows are cheap to cut
    # out of the string.
    set step [expr {max(1, ($n + $percentileSamples - 1) / $percentileSamples)}]
    set step [expr {min($step, $height)}]
    if {$step == 1} {
        set sub $s
    } else {
        set sub {}
        for {set r 0} {$r < $height} {incr r $step} {
            set first [expr {wide($r) * $width}]
            append sub [string range $s $first [expr {$first + $width - 1}]]
        }
    }
    set guess [sortedCounts [charCounts $sub] 1]
    set m [string length $sub]
    try {
        set values [lmap k $ranks {tailRank $s $n $k $guess $m}]
    } trap {VIEW SURROGATE} {} {
        return [integerRanks $doc $ranks]
    }
    # Counted after the regexps, which leave the length known.
    if {[string length $s] != $n} {
        return [integerRanks $doc $ranks]
    }
    return $values
}

# sliceRanks from a histogram of integers, for slices the string cannot hold.
proc ::view::integerRanks {doc ranks} {
    set spans [list [list 0 [$doc get height] 0 [expr {[$doc get width] - 1}]]]
    set sorted [sortedCounts [rowCounts $doc $spans 0] 0]
    lmap k $ranks {rankIn $sorted $k}
}

# The value of rank k among the n samples of string s; guess is the
# {value count ...} of m samples of s. Counted from the nearer end, so that
# only the samples beyond the guess are looked at one by one.
proc ::view::tailRank {s n k guess m} {
    set low [expr {2 * $k < $n}]
    # r: the rank counted from the nearer end.
    set r [expr {$low ? $k : $n - 1 - $k}]
    set f [expr {double($r) / $n}]
    if {$r > 0} {
        set f [expr {$f + 0.003}]
    }
    while 1 {
        if {$f >= 1} {
            set v [expr {$low ? 32767 : -32768}]
        } else {
            set i [expr {min($m - 1, int($f * $m))}]
            set v [rankIn $guess [expr {$low ? $i : $m - 1 - $i}]]
        }
        variable surrogates
        set class [valueClass [concat $surrogates [expr {$low ? [list -32768 [expr {$v - 1}]]
                                                        : [list [expr {$v + 1}] 32767]}]]]
        # Deleting the runs outside the class is quicker than listing the
        # characters inside it.
        set beyond [deleteRuns "\[^[string range $class 1 end]+" $s]
        if {[regexp [valueClass $surrogates] $beyond]} {
            return -code error -errorcode {VIEW SURROGATE} "a sample in the surrogate range"
        }
        set nb [string length $beyond]
        if {$r < $nb} {
            set sorted [sortedCounts [charCounts $beyond] 1]
            return [rankIn $sorted [expr {$low ? $r : $nb - 1 - $r}]]
        }
        set c [valueChar $v]
        set eq [charCount $c $s]
        if {$r < $nb + $eq} {
            return $v
        }
        if {$f >= 1} {
            # Every sample was counted: the string does not hold them.
            return -code error -errorcode {VIEW SURROGATE} "samples lost in the conversion"
        }
        set f [expr {min(1.0, 2 * $f + 0.01)}]
    }
}

# Counts of the samples of the given spans {row rows firstColumn
# lastColumn} (rows rows from row on, each from firstColumn to
# lastColumn): a dict keyed by integer value, or for RGB a list of three.
proc ::view::rowCounts {doc spans {chars 1}} {
    set width [$doc get width]
    if {[$doc get pformat] ne "i16"} {
        set red {}; set green {}; set blue {}
        foreach span $spans {
            lassign $span r0 rows c0 c1
            for {set r $r0} {$r < $r0 + $rows} {incr r} {
                set s [encoding convertfrom iso8859-1 [$doc readBytes $c0 $r [expr {$c1 - $c0 + 1}]]]
                foreach {cr cg cb} [split $s ""] {
                    dict incr red $cr
                    dict incr green $cg
                    dict incr blue $cb
                }
                breathe
            }
        }
        return [lmap counts [list $red $green $blue] {
            set ints {}
            dict for {c count} $counts {
                scan $c %c v
                dict set ints $v $count
            }
            set ints
        }]
    }
    # A small region reads its own rows; a large one the whole slice once,
    # which later regions and auto windows of the slice share.
    set count 0
    foreach span $spans {
        lassign $span - rows c0 c1
        incr count [expr {$rows * ($c1 - $c0 + 1)}]
    }
    set n [expr {wide($width) * [$doc get height]}]
    set whole {}
    if {$chars && ([haveSliceChars $doc] || 4 * $count >= $n)} {
        set whole [sliceChars $doc]
    }
    # A dropped character shortens the string; a joined pair shows as a
    # key of a surrogate or past U+FFFF.
    if {$whole ne "" && [string length $whole] == $n} {
        # One string of the region's characters, counted in one loop.
        set region {}
        foreach span $spans {
            lassign $span r0 rows c0 c1
            for {set r $r0} {$r < $r0 + $rows} {incr r} {
                set first [expr {wide($r) * $width}]
                append region [string range $whole [expr {$first + $c0}] [expr {$first + $c1}]]
                if {$r % 256 == 0} {
                    breathe
                }
            }
        }
        set ints {}
        dict for {c count} [charCounts $region] {
            scan $c %c u
            if {$u > 0xffff || ($u >= 0xd800 && $u <= 0xdfff)} {
                return [rowCounts $doc $spans 0]
            }
            dict set ints [charValue $c] $count
        }
        return $ints
    }
    set counted {}
    set ints {}
    foreach span $spans {
        lassign $span r0 rows c0 c1
        for {set r $r0} {$r < $r0 + $rows} {incr r} {
            set bytes [$doc readBytes $c0 $r [expr {$c1 - $c0 + 1}]]
            set s [encoding convertfrom unicode $bytes]
            if {$chars && [charsKept $s [expr {[string length $bytes] / 2}]]} {
                foreach c [split $s ""] {
                    dict incr counted $c
                }
            } else {
                binary scan $bytes s* values
                foreach v $values {
                    dict incr ints $v
                }
            }
            breathe
        }
    }
    dict for {c count} $counted {
        dict incr ints [charValue $c] $count
    }
    return $ints
}

# The window whose ramp runs exactly from stored sample lo (black) to hi
# (white), in the document's units. raw2image shows gray 0 at and below
# level - floor(width / 2) and 255 from there plus width on, in stored
# units: so width hi - lo (1 when they are equal) and level lo +
# floor(width / 2), turned into the values shown by the slope and intercept
# (the renderer turns them back, rounding).
proc ::view::spanWindow {doc lo hi} {
    set width [expr {max(1, $hi - $lo)}]
    set level [expr {$lo + $width / 2}]
    set slope [$doc get slope]
    list [wholeIfExact [expr {$slope * $level + [$doc get intercept]}]] \
         [wholeIfExact [expr {$width * abs($slope)}]]
}

# A value as an integer when it is one, so that windows read as typed.
proc ::view::wholeIfExact {x} {
    expr {abs($x) < 1e15 && $x == round($x) ? round($x) : $x}
}

# The auto window of the slice shown (minmax or percentile), found by a job
# and set once found, unless the slice or the window changed meanwhile:
# the user's newer choice wins.
proc ::view::startAutoWindow {how} {
    set key [list [dict get [doc slice] key] [view get level] [view get ww]]
    set current {apply {{key} {
        expr {[::view::doc isOpen] && $key eq [list [dict get [::view::doc slice] key] \
            [::view::view get level] [::view::view get ww]]}
    }}}
    work start autoWindow "auto window" [list ::view::doc autoWindow $how] \
        [list apply {{current key window} {
            if {[{*}$current $key]} {
                ::view::view setWindow {*}$window
            }
        }} $current $key] \
        [list {*}$current $key]
}
