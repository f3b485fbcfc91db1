# Responsiveness of phomat-view under synthetic events: window/level drags
# (unturned and turned), slice changes, a region over a whole slice, and
# whether a burst of motion events is coalesced with the last one shown.
# Run it with a display, for example
#     TCLLIBPATH=build scripts/with-display.sh bench/viewer_events.tcl \
#         ?-updates N? ?-rounds R? ?-before DIR?
# (without TCLLIBPATH the build directory beside the viewer is found).
# DIR is another revision's viewer directory, for example
#     git archive HEAD~3 viewer | tar -x -C /tmp/before
#     ... bench/viewer_events.tcl -before /tmp/before/viewer
# whose cases run in the same rounds, in turn with this one's, on the same
# build of the package, so that the machine's noise falls on both alike.
# Figures are medians of ms per update over N updates (30), then the median
# of R rounds (1, or 3 with -before); next to each stands a reference taken
# in the same run: Tk's own cost of taking the same pixels (a copy of the
# shown photo into a fresh one), or the unturned view for the turned ones,
# since the machine is shared and only ratios hold from run to run.

package require Tk
set top [file dirname [file dirname [file normalize [info script]]]]
set updates 30
set rounds {}
set viewers [list now [file join $top viewer phomat-view]]
foreach {option value} $argv {
    switch -- $option {
        -updates { set updates $value }
        -rounds { set rounds $value }
        -before { lappend viewers before [file join [file normalize $value] phomat-view] }
        default { error "unknown option $option: use -updates N, -rounds R, -before DIR" }
    }
}
if {$rounds eq ""} {
    set rounds [expr {[llength $viewers] > 2 ? 3 : 1}]
}
set viewerScript [lindex $viewers 1]

proc median {values} {
    set sorted [lsort -real $values]
    lindex $sorted [expr {[llength $sorted] / 2}]
}

# A raw i16 file of w x h x n samples: a smooth ramp with a disc, so that
# every interpolation has real work.
proc makeRaw {path w h {n 1}} {
    set f [open $path wb]
    for {set k 0} {$k < $n} {incr k} {
        for {set y 0} {$y < $h} {incr y} {
            set row {}
            for {set x 0} {$x < $w} {incr x 64} {
                lappend row [expr {($x + $y + 37 * $k) % 1200 - 600}]
            }
            # Each sample repeated 64 times keeps the file fast to write.
            set line {}
            foreach s $row {
                append line [string repeat [binary format s $s] 64]
            }
            puts -nonewline $f [string range $line 0 [expr {2 * $w - 1}]]
        }
    }
    close $f
}

# One viewer (the script given) in a child interpreter, as the tests run it.
proc startViewer {script args} {
    set child [interp create]
    $child eval {package require Tk}
    $child eval [list source $script]
    $child eval {proc tk_messageBox {args} {puts stderr [dict get $args -message]; return ok}}
    $child eval [list ::view::main $args]
    $child eval {update; focus -force .c; update}
    return $child
}

# A child interpreter never quits, so its temporary files go here.
proc stopViewer {child} {
    $child eval {::view::doc destroy; ::view::removeTemps}
    interp delete $child
}

# Runs measure (a command prefix taking the child) on a fresh viewer of
# each revision with the viewer's words, rounds times, the revisions in
# turn; returns revision -> the medians over the rounds of each figure the
# measure returns (a list of numbers; a word that is no number, such as a
# path, is given as the first round had it).
proc sideBySide {words measure} {
    set results {}
    for {set r 0} {$r < $::rounds} {incr r} {
        foreach {name script} $::viewers {
            set child [startViewer $script {*}$words]
            dict lappend results $name [{*}$measure $child]
            stopViewer $child
        }
    }
    dict map {name rows} $results {
        set medians {}
        for {set i 0} {$i < [llength [lindex $rows 0]]} {incr i} {
            set values [lmap row $rows {lindex $row $i}]
            if {[string is double -strict [lindex $values 0]]} {
                lappend medians [median $values]
            } else {
                lappend medians [lindex $values 0]
            }
        }
        set medians
    }
}

# Tk's cost of taking the shown photo's pixels into a fresh photo.
proc tkCopyCost {child} {
    $child eval {
        set times {}
        for {set i 0} {$i < 7} {incr i} {
            set p [image create photo]
            set t0 [clock microseconds]
            $p copy [::view::renderer get shown]
            lappend times [expr {([clock microseconds] - $t0) / 1000.0}]
            image delete $p
        }
        lindex [lsort -real $times] 3
    }
}

# Right drag: each update is one motion event and the update that draws it.
# Then the release, which draws the picture with the method chosen: its
# update is timed too.
proc dragCost {child} {
    $child eval {event generate .c <ButtonPress-3> -x 10 -y 10}
    set times {}
    for {set i 1} {$i <= $::updates} {incr i} {
        set t0 [clock microseconds]
        $child eval [list event generate .c <B3-Motion> -x [expr {10 + $i}] -y [expr {10 + 2 * $i}] -state 0x400]
        $child eval update
        lappend times [expr {([clock microseconds] - $t0) / 1000.0}]
    }
    set t0 [clock microseconds]
    $child eval {event generate .c <ButtonRelease-3> -x 10 -y 10 -state 0x400}
    $child eval update
    list [median $times] [expr {([clock microseconds] - $t0) / 1000.0}]
}

# A burst of 50 motions queued at once, then one update: how many refreshes
# it took, and whether the window shown is the one of the last motion.
proc burst {child} {
    $child eval {
        update
        set before [::view::renderer get refreshes]
        event generate .c <ButtonPress-3> -x 10 -y 10
        for {set i 1} {$i <= 50} {incr i} {
            event generate .c <B3-Motion> -x [expr {10 + $i}] -y [expr {10 + 3 * $i}] -state 0x400 -when tail
        }
        update
        event generate .c <ButtonRelease-3> -x 60 -y 160
        lassign [::view::renderer rawWindow [::view::view get level] [::view::view get ww]] level width
        set shown [expr {[lsearch -exact [::view::renderer get shownKey] $level] >= 0 ||
                         [lsearch -exact [::view::renderer get sourceKey] $level] >= 0}]
        list [expr {[::view::renderer get refreshes] - $before}] $shown \
            [list [::view::view get level] [::view::view get ww]]
    }
}

# Median ms of updates that alternate two keys: window presets (F1, F4)
# for a full drawing with the method chosen, no drag; Prior and Next for a
# slice change.
proc keyCost {child keyA keyB} {
    set times {}
    for {set i 0} {$i < $::updates} {incr i} {
        set key [expr {$i % 2 ? $keyA : $keyB}]
        set t0 [clock microseconds]
        $child eval [list event generate .c <Key-$key>]
        $child eval update
        lappend times [expr {([clock microseconds] - $t0) / 1000.0}]
    }
    median $times
}

# Slice changes through a volume: Next through it, then Prior back, each
# key queued once the work of the one before is done (the drawing, and what
# the viewer does after it, such as making the next slice ready), while a
# 1 ms timer of this interpreter notes the longest time the event loop went
# without serving it. Medians of the ms from the key to the end of its
# drawing (<<Drawn>>) and to the end of that work, and the longest block.
proc sliceSteps {child} {
    $child eval {bind . <<Drawn>> {+set ::drawnAt [clock microseconds]}}
    set slices [$child eval {::view::doc get slices}]
    set shown {}
    set busy {}
    set ::longest 0.0
    foreach key [concat [lrepeat [expr {$slices - 1}] Next] [lrepeat [expr {$slices - 1}] Prior]] {
        $child eval {update; set ::drawnAt 0}
        set ::last [clock microseconds]
        set t0 $::last
        $child eval [list event generate .c <Key-$key> -when tail]
        after 1 [list sliceTick $child]
        vwait ::sliceDone
        lappend busy [expr {($::sliceDone - $t0) / 1000.0}]
        lappend shown [expr {([$child eval {set ::drawnAt}] - $t0) / 1000.0}]
    }
    list [median $shown] [median $busy] $::longest
}

# The same with black and white swapped (n) first.
proc invertedSliceSteps {child} {
    $child eval {event generate .c <Key-n>; update}
    sliceSteps $child
}

# Done once the slice is drawn and nothing is pending for the next (the
# document of a revision without preparation has no such key).
proc sliceTick {child} {
    set now [clock microseconds]
    set ::longest [expr {max($::longest, ($now - $::last) / 1000.0)}]
    set ::last $now
    if {[$child eval {set ::drawnAt}] > 0 && [$child eval {
            expr {[catch {::view::doc get ahead} ahead] || $ahead eq ""}}]} {
        set ::sliceDone $now
    } else {
        after 1 [list sliceTick $child]
    }
}

# A box region over the whole slice: the left drag from beyond one corner
# of the picture to beyond the other, and its release queued. Returns the
# longest time the event loop went without serving a 1 ms timer from the
# release on (its longest block), and the ms from the release to the
# region's statistics.
proc regionCost {child} {
    $child eval {
        event generate .c <Key-b>
        update
        lassign [::view::renderer toScreen 0 0] x0 y0
        lassign [::view::renderer toScreen [::view::doc get width] [::view::doc get height]] x1 y1
        set x0 [expr {int(floor($x0)) - 2}]
        set y0 [expr {int(floor($y0)) - 2}]
        set x1 [expr {int(ceil($x1)) + 2}]
        set y1 [expr {int(ceil($y1)) + 2}]
        event generate .c <ButtonPress-1> -x $x0 -y $y0
        event generate .c <B1-Motion> -x $x1 -y $y1 -state 0x100
        update
        proc regionDone {} {
            foreach item [::view::interaction measurements] {
                if {[lindex $item 1] in {box ellipse} && [string match *mean* [lindex $item end]]} {
                    return 1
                }
            }
            return 0
        }
    }
    set ::longest 0.0
    set ::last [clock microseconds]
    set t0 $::last
    set ::giveUp [expr {$t0 + 60000000}]
    set ::regionAt {}
    $child eval [list event generate .c <ButtonRelease-1> -x [$child eval {set x1}] \
        -y [$child eval {set y1}] -state 0x100 -when tail]
    proc tick {child} {
        set now [clock microseconds]
        set ::longest [expr {max($::longest, ($now - $::last) / 1000.0)}]
        set ::last $now
        if {[$child eval regionDone]} {
            set ::regionAt $now
        } elseif {$now < $::giveUp} {
            after 1 [list tick $child]
        } else {
            set ::regionAt $now
        }
    }
    after 1 [list tick $child]
    vwait ::regionAt
    list $::longest [expr {($::regionAt - $t0) / 1000.0}]
}

# The two commands alone on the same sizes, to say what dominates; and the
# two ways to put the slice in a transparent frame for turned views: Tk's
# copy into a photo one pixel larger each side (what the viewer does), and
# a half turn by transform into a photo one pixel larger, whose first
# column and row read outside the source.
proc commandCosts {child} {
    $child eval {
        set w [::view::doc get width]
        set h [::view::doc get height]
        set f [::view::doc get sliceFile]
        set full [image create photo -width $w -height $h]
        set view [image create photo -width [::view::view get dw] -height [::view::view get dh]]
        set framed [image create photo -width [expr {$w + 2}] -height [expr {$h + 2}]]
        set turned [image create photo -width [expr {$w + 1}] -height [expr {$h + 1}]]
        set r {}
        foreach {name script} [list \
            raw2image-full [list ::phomat::raw2image $full -file $f -width $w -height $h -pformat i16 -wl 40 -ww 400] \
            raw2image-view [list ::phomat::raw2image $view -file $f -width $w -height $h -pformat i16 -wl 40 -ww 400] \
            transform-point [list ::phomat::transform $full $view -scale [::view::view scale] -interpolation point] \
            transform-cubic-b [list ::phomat::transform $full $view -scale [::view::view scale] -interpolation cubic-b] \
            frame-by-copy [list $framed copy $full -to 1 1 -compositingrule set] \
            frame-by-half-turn [list ::phomat::transform $full $turned -mirror hv -xpan 1 -ypan 1] \
        ] {
            set times {}
            for {set i 0} {$i < 7} {incr i} {
                set t0 [clock microseconds]
                eval $script
                lappend times [expr {([clock microseconds] - $t0) / 1000.0}]
            }
            lappend r $name [lindex [lsort -real $times] 3]
        }
        image delete $full $view $framed $turned
        set r
    }
}

# The figures of one case for each revision, formatted by fmt, then the
# ratio of each figure now to before.
proc row {label results fmt} {
    set line [format "%-44s" $label]
    foreach {name figures} $results {
        append line " [format $fmt {*}$figures]"
    }
    if {[dict exists $results before]} {
        append line "  now/before"
        foreach a [dict get $results now] b [dict get $results before] {
            if {[string is double -strict $a]} {
                append line [format " %.2f" [expr {$b == 0 ? 0 : $a / $b}]]
            }
        }
    }
    puts $line
}

source [file join [file dirname [file normalize [info script]]] private_directory.tcl]
set dir [privateDirectory phomat-view-bench]
set small [file join $dir s512.raw]
set big [file join $dir s2048.raw]
set vol [file join $dir v512x20.raw]
set bigVol [file join $dir v2048x6.raw]
makeRaw $small 512 512
makeRaw $big 2048 2048
makeRaw $vol 512 512 20
makeRaw $bigVol 2048 2048 6

puts "phomat-view responsiveness, $updates updates per case, median ms of $rounds round(s)\
    ([clock format [clock seconds] -gmt 1]); revisions: [dict keys $viewers]"
# A window change drawn with the method (full), a right-drag motion (drag),
# Tk's copy of the shown photo, full / Tk copy, and the path drawn.
proc drawCosts {child} {
    set full [keyCost $child F1 F4]
    set path [$child eval {::view::renderer get path}]
    set drag [lindex [dragCost $child] 0]
    set tk [tkCopyCost $child]
    list $drag $full $tk [expr {$full / $tk}] $path
}

puts "drag: a right-drag motion drawn; full: a window change drawn with the method;\
    Tk copy; full / Tk copy; path (per revision)"
foreach {label file w h size} [list \
    "512^2 slice, 512^2 view" $small 512 512 512x512 \
    "2048^2 picture, 1600x1145 view" $big 2048 2048 1600x1145] {
    foreach method {point linear cubic-a cubic-b cubic-c} {
        set words [list -size $size -interpolation $method -width $w -height $h $file]
        row "$label, $method" [sideBySide $words drawCosts] "%7.2f %7.2f %6.2f %5.1f %-9s"
        if {$method in {point cubic-b}} {
            set child [startViewer $viewerScript {*}$words]
            if {$method eq "point"} {
                set costs($label) [commandCosts $child]
            }
            set bursts($label,$method) [burst $child]
            stopViewer $child
        }
    }
}

# Turned views of the 2048^2 picture, fitted into 1600 x 1145, with the
# automatic method (cubic-a at 15 degrees, where fit shrinks below half
# size; linear at 0 and 90): a right-drag motion drawn, in updates a second,
# and its ms against the unturned view's of the same revision; then the
# release, drawn with the method.
puts "\nRight drags over the 2048^2 picture in 1600x1145, automatic method:\
    updates/s, drag ms, release ms, drag / unturned drag (per revision)"
foreach angle {0 15 90} {
    set drags($angle) [sideBySide [list -size 1600x1145 -angle $angle -width 2048 -height 2048 $big] dragCost]
}
foreach angle {0 15 90} {
    set results {}
    dict for {name figures} $drags($angle) {
        lassign $figures ms release
        set unturned [lindex [dict get $drags(0) $name] 0]
        dict set results $name [list [expr {1000.0 / $ms}] $ms $release [expr {$ms / $unturned}]]
    }
    row "turned $angle" $results "%6.1f/s %6.2f %6.2f %5.2f"
}

puts "\nSlice changes: ms to the picture, ms to the end of the work, the longest block of the\
    event loop (per revision)"
row "volume 512^2 x 20, 512^2 view, slice change" \
    [sideBySide [list -size 512x512 -width 512 -height 512 $vol] sliceSteps] "%7.2f %7.2f %7.2f"
row "volume 2048^2 x 6, 1600x1145 view, slice change" \
    [sideBySide [list -size 1600x1145 -width 2048 -height 2048 $bigVol] sliceSteps] "%7.2f %7.2f %7.2f"
row "the same, inverted" \
    [sideBySide [list -size 1600x1145 -width 2048 -height 2048 $bigVol] invertedSliceSteps] "%7.2f %7.2f %7.2f"

puts "\nA box over the whole 2048^2 slice: longest block of the event loop ms, ms to\
    the statistics (per revision)"
row "box region, 2048^2 slice, 1600x1145 view" \
    [sideBySide [list -size 1600x1145 -width 2048 -height 2048 $big] regionCost] "%7.1f %7.1f"

# DICOM: opening a 512^2 slice (parse, extract, first drawing), and slice
# changes through folders of 20 slices of 512^2 and of 4 of 2048^2, when the
# fixture writer can run.
set makeDicom [file join $top tools make_dicom.py]
if {[file isfile $makeDicom] && ![catch {exec /usr/bin/python3 -c "import pydicom"}]} {
    set folders {}
    foreach {name count side} {series 20 512 bigSeries 4 2048} {
        set folder [file join $dir $name]
        file mkdir $folder
        set cases {}
        for {set k 0} {$k < $count} {incr k} {
            # Unsigned 12-bit samples, as CT scanners often write them.
            lappend cases "s$k.dcm rows=$side cols=$side words=$k,1000,2000,3000,4095 intercept=-1024\
                slope=1 center=40 width=400 spacing=0.7/0.7 position=0/0/$k"
        }
        exec /usr/bin/python3 $makeDicom write $folder << [join $cases \n]
        dict set folders $name $folder
    }
    # A file alone gathers the series of its folder; -single opens it by itself.
    set child [startViewer $viewerScript -size 512x512 -width 512 -height 512 $small]
    puts ""
    foreach {label single} {"DICOM 512^2 slice of 20, open and draw" {} "the same slice with -single" -single} {
        set times {}
        for {set i 0} {$i < 7} {incr i} {
            set t0 [clock microseconds]
            $child eval [list ::view::openFile [file join [dict get $folders series] s$i.dcm] {*}$single]
            $child eval update
            lappend times [expr {([clock microseconds] - $t0) / 1000.0}]
        }
        puts [format "%-44s %7.2f" $label [median $times]]
    }
    stopViewer $child
    puts "DICOM folders, slice changes: ms to the picture, ms to the end of the work, the longest\
        block of the event loop (per revision)"
    row "DICOM 512^2 x 20, 512^2 view, slice change" \
        [sideBySide [list -size 512x512 [dict get $folders series]] sliceSteps] "%7.2f %7.2f %7.2f"
    row "DICOM 2048^2 x 4, 1600x1145 view, slice change" \
        [sideBySide [list -size 1600x1145 [dict get $folders bigSeries]] sliceSteps] "%7.2f %7.2f %7.2f"
    row "the same, inverted" \
        [sideBySide [list -size 1600x1145 [dict get $folders bigSeries]] invertedSliceSteps] "%7.2f %7.2f %7.2f"
}

puts "\nBursts of 50 motion events, one update: refreshes, last window shown, window"
foreach key [lsort [array names bursts]] {
    puts [format "  %-44s %s" $key $bursts($key)]
}
puts "\nThe commands alone on the same content (median ms):"
foreach label [lsort [array names costs]] {
    puts "  $label: $costs($label)"
}
file delete -force $dir
exit 0
