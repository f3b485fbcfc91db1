# Responsiveness of phomat-view under synthetic events: window/level drags,
# slice changes, and whether a burst of motion events is coalesced with the
# last one shown. Run it with a display, for example
#     scripts/with-display.sh bench/viewer_events.tcl
# (TCLLIBPATH=build, or the build directory is found beside the viewer).
# Figures are medians of ms per update; next to each stands Tk's own cost
# of taking the same pixels (a copy of the shown photo into a fresh one),
# and the ratio of the full drawing to it, since the machine is shared and
# only ratios hold from run to run.

package require Tk
set top [file dirname [file dirname [file normalize [info script]]]]
set viewerScript [file join $top viewer phomat-view]
set updates 30
if {[llength $argv] > 0} {
    set updates [lindex $argv 0]
}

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
            set bytes [binary format s* $row]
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

# One viewer in a child interpreter, as the tests run it.
proc startViewer {args} {
    set child [interp create]
    $child eval {package require Tk}
    $child eval [list source $::viewerScript]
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
proc dragCost {child} {
    $child eval {event generate .c <ButtonPress-3> -x 10 -y 10}
    set times {}
    for {set i 1} {$i <= $::updates} {incr i} {
        set t0 [clock microseconds]
        $child eval [list event generate .c <B3-Motion> -x [expr {10 + $i}] -y [expr {10 + 2 * $i}] -state 0x400]
        $child eval update
        lappend times [expr {([clock microseconds] - $t0) / 1000.0}]
    }
    $child eval {event generate .c <ButtonRelease-3> -x 10 -y 10}
    median $times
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

set dir [file join [expr {[info exists ::env(TMPDIR)] ? $::env(TMPDIR) : "/tmp"}] \
    phomat-view-bench-[pid]]
file mkdir $dir
set small [file join $dir s512.raw]
set big [file join $dir s2048.raw]
set vol [file join $dir v512x20.raw]
makeRaw $small 512 512
makeRaw $big 2048 2048
makeRaw $vol 512 512 20

puts "phomat-view responsiveness, $updates updates per case, median ms ([clock format [clock seconds] -gmt 1])"
puts "drag: a right-drag motion drawn; full: a window change drawn with the method"
puts [format "%-48s %7s %7s %7s %6s %s" case drag full "Tk copy" "ratio" path]
foreach {label file w h size} [list \
    "512^2 slice, 512^2 view" $small 512 512 512x512 \
    "2048^2 picture, 1600x1145 view" $big 2048 2048 1600x1145] {
    foreach method {point linear cubic-a cubic-b cubic-c} {
        set child [startViewer -size $size -interpolation $method -width $w -height $h $file]
        set full [keyCost $child F1 F4]
        set path [$child eval {::view::renderer get path}]
        set ms [dragCost $child]
        set tk [tkCopyCost $child]
        puts [format "%-48s %7.2f %7.2f %7.2f %6.1f %s" "$label, $method" $ms $full $tk \
            [expr {$full / $tk}] $path]
        if {$method eq "point"} {
            set costs($label) [commandCosts $child]
        }
        if {$method in {point cubic-b}} {
            set bursts($label,$method) [burst $child]
        }
        stopViewer $child
    }
}
set child [startViewer -size 512x512 -width 512 -height 512 $vol]
set ms [keyCost $child Prior Next]
set tk [tkCopyCost $child]
puts [format "%-48s %7s %7.2f %7.2f %6.1f %s" "volume 512^2 x 20, slice change" - $ms $tk \
    [expr {$ms / $tk}] [$child eval {::view::renderer get path}]]
stopViewer $child

# DICOM: opening a 512^2 slice (parse, extract, first drawing), and slice
# changes through a folder of 20, when the fixture writer can run.
set makeDicom [file join $top tools make_dicom.py]
if {[file isfile $makeDicom] && ![catch {exec /usr/bin/python3 -c "import pydicom"}]} {
    set series [file join $dir series]
    file mkdir $series
    set cases {}
    for {set k 0} {$k < 20} {incr k} {
        # Unsigned 12-bit samples, as CT scanners often write them.
        lappend cases "s$k.dcm rows=512 cols=512 words=$k,1000,2000,3000,4095 intercept=-1024 slope=1\
            center=40 width=400 spacing=0.7/0.7 position=0/0/$k"
    }
    exec /usr/bin/python3 $makeDicom write $series << [join $cases \n]
    set child [startViewer -size 512x512 -width 512 -height 512 $small]
    set times {}
    for {set i 0} {$i < 7} {incr i} {
        set t0 [clock microseconds]
        $child eval [list ::view::openFile [file join $series s$i.dcm]]
        $child eval update
        lappend times [expr {([clock microseconds] - $t0) / 1000.0}]
    }
    puts [format "%-48s %7s %7.2f" "DICOM 512^2 slice, open and draw" - [median $times]]
    stopViewer $child
    # Forward through the folder extracts each slice; back, they are kept.
    set child [startViewer -size 512x512 $series]
    foreach {label key} {"first visit" Next "visited before" Prior} {
        set times {}
        for {set i 0} {$i < 19} {incr i} {
            set t0 [clock microseconds]
            $child eval [list event generate .c <Key-$key>]
            $child eval update
            lappend times [expr {([clock microseconds] - $t0) / 1000.0}]
        }
        puts [format "%-48s %7s %7.2f" "DICOM folder of 20, slice change, $label" - [median $times]]
    }
    stopViewer $child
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
