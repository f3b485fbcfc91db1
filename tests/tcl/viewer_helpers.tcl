# Shared by the viewer's suites: running the viewer as a program and in a
# child interpreter, and reading back what it shows.

set top [file dirname [file dirname [file dirname [file normalize [info script]]]]]
set viewerScript [file join $top viewer phomat-view]

# The viewer runs under the tclsh found on PATH, as it does when started by
# hand (a sanitizer build puts a wrapper there that the library needs).
set tclsh [lindex [concat [auto_execok tclsh8.6] [list [info nameofexecutable]]] 0]

# The bundled phantom: air -1000, fat -100 under the skin, tissue about 40,
# a bone rim of 900, lungs about -820, and a vessel of 200 at (266, 205).
set phantom [scratchFile phantom.raw]
exec $tclsh [file join $top tools make_phantom.tcl] $phantom

# Runs the viewer as a program; returns its exit status and what it printed.
proc viewer {args} {
    set env {}
    if {[lindex $args 0] eq "-nodisplay"} {
        set env [list env -u DISPLAY]
        set args [lrange $args 1 end]
    }
    set pipe [open |[list {*}$env $::tclsh $::viewerScript {*}$args 2>@1] r]
    set output [read $pipe]
    set status 0
    if {[catch {close $pipe} message options]} {
        lassign [dict get $options -errorcode] kind - status
        if {$kind ne "CHILDSTATUS"} {
            return -options $options $message
        }
    }
    list $status [string trim $output]
}

# Renders the phantom headless with extra viewer options; returns the PNG.
proc renderPhantom {args} {
    set png [scratchFile view.png]
    file delete $png
    lassign [viewer --png $png -width 512 -height 512 -pformat i16 {*}$args $::phantom] status output
    if {$status != 0} {
        error "viewer failed ($status): $output"
    }
    return $png
}

# The gray of each {x y} point of a PNG file: one number when R, G and B
# agree, the triple otherwise, so a colour cast shows in the result.
proc pngGrays {png points} {
    set photo [image create photo -file $png]
    set grays {}
    foreach point $points {
        lassign [$photo get {*}$point] r g b
        lappend grays [expr {$r == $g && $g == $b ? $r : [list $r $g $b]}]
    }
    image delete $photo
    return $grays
}

proc pngSize {png} {
    set photo [image create photo -file $png]
    set size [list [image width $photo] [image height $photo]]
    image delete $photo
    return $size
}

# Points of the phantom (source pixels) and what lies there.
array set at {
    air    {5 5}
    fat    {256 80}
    bone   {256 106}
    tissue {256 130}
    vessel {266 205}
    lung   {170 240}
    spine  {256 372}
}

# ---------------------------------------------------------------- interactive
#
# The viewer runs in a child interpreter with its own main window; synthetic
# events stand for the user's mouse and keys. Message boxes are recorded
# instead of shown.

# A viewer on the words given, in a 512 x 512 view unless they say otherwise.
# Message boxes go to ::boxes, their icons to ::icons.
proc startView {args} {
    set child [interp create]
    $child eval {package require Tk}
    $child eval [list source $::viewerScript]
    $child eval {
        set ::boxes {}
        set ::icons {}
        proc tk_messageBox {args} {
            lappend ::boxes [dict get $args -message]
            lappend ::icons [dict get $args -icon]
            return ok
        }
    }
    $child eval [list ::view::main [list -size 512x512 {*}$args]]
    $child eval {update; focus -force .c; update}
    return $child
}

# A viewer on the phantom.
proc startViewer {args} {
    startView -width 512 -height 512 {*}$args $::phantom
}

# The integers from start up to but not including start + count.
proc iota {count {start 0}} {
    set result {}
    for {set i 0} {$i < $count} {incr i} {
        lappend result [expr {$start + $i}]
    }
    return $result
}

# The viewers of the tests keep their temporary slice files here, not in
# /tmp: a child interpreter that is deleted never quits to remove them.
set viewerTemps [scratchFile viewer-tmp]
file mkdir $viewerTemps
set viewerTmpdir [array get ::env TMPDIR]
set ::env(TMPDIR) $viewerTemps

# The temporary files of a viewer in a child interpreter, in its private
# directory (glob * leaves out the hidden lock file).
proc viewerTempFiles {child} {
    lsort [glob -nocomplain -tails -directory [$child eval ::view::scratch::dir] *]
}

# The end of a viewer suite: its temporary folder goes, TMPDIR is restored.
proc viewerCleanup {} {
    file delete -force $::viewerTemps
    unset ::env(TMPDIR)
    array set ::env $::viewerTmpdir
}

# Writes a raw i16 file of the given samples.
proc writeI16 {name samples} {
    writeBytes $name [binary format s* $samples]
}

# A key of the state of one of the viewer's owners: doc, view, renderer or
# interaction.
proc state {child owner key} {
    $child eval [list ::view::$owner get $key]
}

# Grays of the view at canvas points, as it appears on screen (the photo
# placed on black), as pngGrays gives them.
proc shownGrays {child points} {
    set flat [$child eval ::view::renderer viewPhoto]
    set grays {}
    foreach point $points {
        lassign [$child eval [list $flat get {*}$point]] r g b
        lappend grays [expr {$r == $g && $g == $b ? $r : [list $r $g $b]}]
    }
    $child eval [list image delete $flat]
    return $grays
}

proc tissueLike {gray} {
    expr {$gray >= 115 && $gray <= 140}
}


# The statistics of a region computed here from every sample of the picture:
# inside a box, or the ellipse inscribed in it, when the pixel centre is.
# Source coordinates put pixel (c, r) on the square [c, c+1) x [r, r+1), so
# its centre is (c + 0.5, r + 0.5).
proc directStats {samples w h kind x0 y0 x1 y1} {
    set left [expr {min($x0, $x1)}]
    set right [expr {max($x0, $x1)}]
    set top [expr {min($y0, $y1)}]
    set bottom [expr {max($y0, $y1)}]
    set cx [expr {($left + $right) / 2.0}]
    set cy [expr {($top + $bottom) / 2.0}]
    set rx [expr {($right - $left) / 2.0}]
    set ry [expr {($bottom - $top) / 2.0}]
    set inside {}
    for {set r 0} {$r < $h} {incr r} {
        for {set c 0} {$c < $w} {incr c} {
            set x [expr {$c + 0.5}]
            set y [expr {$r + 0.5}]
            if {$kind eq "box"} {
                set in [expr {$x >= $left && $x <= $right && $y >= $top && $y <= $bottom}]
            } else {
                set in [expr {(($x - $cx) / $rx) ** 2 + (($y - $cy) / $ry) ** 2 <= 1.0}]
            }
            if {$in} {
                lappend inside [lindex $samples [expr {$r * $w + $c}]]
            }
        }
    }
    set n [llength $inside]
    set mean [expr {double([tcl::mathop::+ {*}$inside]) / $n}]
    set var 0.0
    foreach v $inside {
        set var [expr {$var + ($v - $mean) ** 2}]
    }
    format "%s: %d px  mean %.1f  sd %.1f  min %d  max %d" $kind $n $mean \
        [expr {sqrt($var / $n)}] [tcl::mathfunc::min {*}$inside] [tcl::mathfunc::max {*}$inside]
}

# Drags with the tool of the key from one canvas point to another.
proc dragTool {child key from to} {
    $child eval [list event generate .c <Key-$key>]
    lassign $from x0 y0
    lassign $to x1 y1
    $child eval [list event generate .c <ButtonPress-1> -x $x0 -y $y0]
    $child eval [list event generate .c <B1-Motion> -x [expr {($x0 + $x1) / 2}] \
        -y [expr {($y0 + $y1) / 2}] -state 0x100]
    $child eval [list event generate .c <B1-Motion> -x $x1 -y $y1 -state 0x100]
    $child eval [list event generate .c <ButtonRelease-1> -x $x1 -y $y1]
    $child eval update
}
