# The viewer's auto window (x, p) and region statistics on whole slices of
# 512 x 512 and 2048 x 2048 samples, with no display:
#     tclsh8.6 bench/viewer_stats.tcl ?-repeat N? ?-before DIR?
# The last table runs the same work as the window does, as a job in slices
# after idle (work.tcl), with a timer due every millisecond beside it: the
# longest gap between two runs of the timer is the longest time the event
# loop was kept from events.
# DIR is the viewer/lib of another revision, for example
#     git archive HEAD~3 viewer/lib | tar -x -C /tmp/before
#     tclsh8.6 bench/viewer_stats.tcl -before /tmp/before/viewer/lib
# and is timed in the same run, so that the ratio holds on a shared machine.
# Each figure is the median of N calls in ms; every call starts from a
# slice not yet read (as after a slice change), so it includes the read.

set top [file dirname [file dirname [file normalize [info script]]]]
set repeat 5
set before {}
foreach {option value} $argv {
    switch -- $option {
        -repeat { set repeat $value }
        -before { set before [file normalize $value] }
        default { error "unknown option $option" }
    }
}

proc median {values} {
    lindex [lsort -real $values] [expr {[llength $values] / 2}]
}

# A CT-like slice: a third air about -1000, the rest tissue and bone from 0
# to 1500, noisy, each row a turn of one long row so that writing is quick.
proc makeSlice {path w h} {
    set seed 7
    set base {}
    for {set i 0} {$i < 2 * $w} {incr i} {
        set seed [expr {($seed * 1103515245 + 12345) & 0x7fffffff}]
        set r [expr {$seed >> 8}]
        lappend base [expr {$r % 3 == 0 ? -1000 + $r % 61 - 30 : ($r >> 2) % 1501}]
    }
    set base [binary format s* $base]
    set f [open $path wb]
    for {set y 0} {$y < $h} {incr y} {
        set at [expr {2 * ((37 * $y) % $w)}]
        puts -nonewline $f [string range $base $at [expr {$at + 2 * $w - 1}]]
    }
    close $f
}

# An interpreter with the viewer's modules of dir that need no display, and
# the adapter for its design: before the state had owners (state.tcl, one
# array V), or after (a Document object). Region corners: the older design
# put pixel centres at whole positions, the newer one at c + 0.5, so each
# gets the corners that hold the same pixels.
proc statsInterp {dir} {
    set child [interp create]
    $child eval {namespace eval ::view {}}
    set owners [file exists [file join $dir app.tcl]]
    set modules [expr {$owners ? {constants checks options work picture stats measure}
                                : {state options picture stats measure}}]
    foreach module $modules {
        # Revisions before the jobs have no work.tcl.
        if {[file exists [file join $dir $module.tcl]]} {
            $child eval [list source [file join $dir $module.tcl]]
        }
    }
    $child eval [list set ::owners $owners]
    $child eval {
        # Opens the slice afresh: nothing of it read yet.
        proc openSlice {path w h} {
            if {$::owners} {
                catch {::view::doc destroy}
                ::view::Document create ::view::doc $path \
                    [dict create width $w height $h pformat i16 slices 1 slice 0]
                ::view::doc load
            } else {
                array set ::view::V [list width $w height $h pformat i16 sliceFile $path]
                ::view::closeReadout
            }
        }
        proc auto {how} {
            if {$::owners} {
                return [::view::doc autoWindow $how]
            }
            ::view::autoWindow $how
        }
        # Runs script as a job of the event loop, beside a timer due every
        # millisecond; returns its result, the ms it took and the longest
        # gap between two runs of the timer in ms.
        proc asJob {script} {
            if {[info commands ::view::work] eq ""} {
                ::view::Worker create ::view::work
            }
            set ::finished 0
            set t0 [clock microseconds]
            ::view::work start bench bench $script {apply {{result} {
                set ::jobResult $result
                set ::finished 1
            }}}
            set ::last [clock microseconds]
            set ::longest 0
            proc tick {} {
                set now [clock microseconds]
                set ::longest [expr {max($::longest, $now - $::last)}]
                set ::last $now
                set ::tickId [after 1 tick]
            }
            tick
            vwait ::finished
            after cancel $::tickId
            # A job done before the timer's first run kept it waiting too.
            set ::longest [expr {max($::longest, [clock microseconds] - $::last)}]
            list $::jobResult [expr {([clock microseconds] - $t0) / 1000.0}] [expr {$::longest / 1000.0}]
        }
        # A region given by its first and last pixel.
        proc region {kind c0 r0 c1 r1} {
            if {$::owners} {
                set k [expr {$kind eq "box" ? 0.0 : 0.5}]
                return [::view::regionStats ::view::doc $kind [expr {$c0 + $k}] [expr {$r0 + $k}] \
                    [expr {$c1 + 1 - $k}] [expr {$r1 + 1 - $k}]]
            }
            ::view::regionStats $kind $c0 $r0 $c1 $r1
        }
    }
    return $child
}

proc measure {child path w h script} {
    set times {}
    for {set i 0} {$i < $::repeat} {incr i} {
        $child eval [list openSlice $path $w $h]
        set t0 [clock microseconds]
        set ::result [$child eval $script]
        lappend times [expr {([clock microseconds] - $t0) / 1000.0}]
    }
    median $times
}

set cases {
    "auto min/max"     {auto minmax}
    "auto percentiles" {auto percentile}
    "box, whole slice" {region box 0 0 $w $h}
    "ellipse in slice" {region ellipse 0 0 $w $h}
    "box 64 x 64"      {region box 100 100 163 163}
}

source [file join [file dirname [file normalize [info script]]] private_directory.tcl]
set scratch [privateDirectory phomat-stats]

set libs [list now [file join $top viewer lib]]
if {$before ne ""} {
    lappend libs before $before
}
puts [format "%-18s %-10s %10s%s" case size "now ms" [expr {$before eq "" ? "" : "  before ms   before/now"}]]
foreach size {512 2048} {
    set path [file join $scratch slice$size.raw]
    makeSlice $path $size $size
    set children {}
    foreach {name dir} $libs {
        dict set children $name [statsInterp $dir]
    }
    foreach {label script} $cases {
        set script [string map [list {$w} [expr {$size - 1}] {$h} [expr {$size - 1}]] $script]
        set row [format "%-18s %-10s" $label ${size}x$size]
        set now [measure [dict get $children now] $path $size $size $script]
        append row [format " %10.1f" $now]
        if {$before ne ""} {
            set mine $::result
            set old [measure [dict get $children before] $path $size $size $script]
            append row [format " %11.1f %12.1f" $old [expr {$old / max($now, 0.001)}]]
            if {$::result ne $mine} {
                append row "  (results differ: now $mine, before $::result)"
            }
        }
        puts $row
    }
    dict for {name child} $children {
        interp delete $child
    }
    file delete $path
}

# The whole-slice box as the window computes it: in slices after idle.
set jobCases {
    "box, whole slice" {region box 0 0 $w $h}
    "auto percentiles" {auto percentile}
}
puts ""
puts [format "%-18s %-10s %10s %18s  %s" "as a job" size "total ms" "longest block ms" "result as at once"]
foreach size {512 2048} {
    set path [file join $scratch slice$size.raw]
    makeSlice $path $size $size
    set child [statsInterp [file join $top viewer lib]]
    foreach {label script} $jobCases {
        set script [string map [list {$w} [expr {$size - 1}] {$h} [expr {$size - 1}]] $script]
        set totals {}
        set longest 0
        set same 1
        for {set i 0} {$i < $repeat} {incr i} {
            $child eval [list openSlice $path $size $size]
            set direct [$child eval $script]
            $child eval [list openSlice $path $size $size]
            lassign [$child eval [list asJob $script]] result total block
            lappend totals $total
            set longest [expr {max($longest, $block)}]
            set same [expr {$same && $result eq $direct}]
        }
        puts [format "%-18s %-10s %10.1f %18.1f  %s" $label ${size}x$size [median $totals] $longest \
            [expr {$same ? "same" : "DIFFERENT"}]]
    }
    interp delete $child
    file delete $path
}
file delete -force $scratch
