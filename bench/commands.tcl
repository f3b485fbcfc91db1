# Times the whole ::phomat commands against Tk's own floor and the Img
# package, in one process, one thread. Run under an X display (Xvfb) with
# Tk's tclsh:
#
#     tclsh bench/commands.tcl ?-build DIR? ?-repeat N?
#
# DIR is the build directory holding libphomat.so and pkgIndex.tcl (default
# build-perf next to this script's directory). Each row is the best of N
# timed calls after one untimed call. Output lines:
#
#     cmd <name> <microseconds per call> <ns per destination pixel>
#     skip <name> <reason>

package require Tk
wm withdraw .

set here [file dirname [file normalize [info script]]]
set build [file join [file dirname $here] build-perf]
set repeat 7
foreach {option value} $argv {
    switch -- $option {
        -build { set build [file normalize $value] }
        -repeat { set repeat $value }
        default { error "unknown option $option: use -build DIR, -repeat N" }
    }
}
set auto_path [linsert $auto_path 0 $build]
package require phomat

# Best time of one call of script in microseconds, after a warm-up call.
proc best {script} {
    global repeat
    uplevel #0 $script
    set best Inf
    for {set i 0} {$i < $repeat} {incr i} {
        set t [lindex [uplevel #0 [list time $script 1]] 0]
        if {$t < $best} { set best $t }
    }
    return $best
}

proc report {name microseconds pixels} {
    puts [format "cmd %s %.0f %.2f" $name $microseconds [expr {$microseconds * 1000.0 / $pixels}]]
    flush stdout
}

set tmp [file join [expr {[info exists ::env(TMPDIR)] ? $::env(TMPDIR) : "/tmp"}] phomat-bench-[pid]]
file mkdir $tmp

# A photo-like RGB picture: gradients with a little noise, opaque. Written as
# a binary PPM and read by Tk, so no pixel is set from Tcl one by one.
proc picture {size} {
    global tmp
    expr {srand(12345)}
    set row {}
    for {set x 0} {$x < 3 * $size} {incr x} {
        lappend row [expr {(($x / 24) + int(rand() * 16)) & 0xFF}]
    }
    set bytes [binary format c* $row]
    set data "P6\n$size $size\n255\n"
    set rows {}
    for {set y 0} {$y < $size} {incr y} {
        # Each row shifted by a few pixels: the picture varies along y too.
        set shift [expr {3 * (($y * 7) % 61)}]
        lappend rows [string range $bytes $shift end][string range $bytes 0 [expr {$shift - 1}]]
    }
    set path [file join $tmp picture$size.ppm]
    set f [open $path wb]
    puts -nonewline $f $data[join $rows ""]
    close $f
    set photo [image create photo -file $path]
    file delete $path
    return $photo
}

# 512 x 512 signed 16-bit samples, least significant byte first, between 0
# and 1499 (the Img reader takes 16-bit samples as unsigned).
proc rawFile {} {
    global tmp
    expr {srand(54321)}
    set values {}
    for {set i 0} {$i < 512 * 512} {incr i} {
        lappend values [expr {int(rand() * 1500)}]
    }
    set path [file join $tmp ct512.raw]
    set f [open $path wb]
    puts -nonewline $f [binary format s* $values]
    close $f
    return $path
}

# ---- transform 2048 x 2048, rotated by 30 degrees ------------------------

set size 2048
set pixels [expr {$size * $size}]
set src [picture $size]
set dst [image create photo -width $size -height $size]

# The floor: Tk's put of a photo's own storage with its change notice. It
# depends on what the photo holds (Tk keeps the region of opaque pixels), so
# it is taken on an opaque picture and on the rotated result, whose corners
# are transparent like those of every transform result below.
$dst copy $src
report "F_opaque_2048" [best {$dst copy $dst}] $pixels
::phomat::transform $src $dst -angle 30 -interpolation point
report "F_rotated_2048" [best {$dst copy $dst}] $pixels

foreach method {point linear cubic-a cubic-b cubic-c} {
    report "transform_${method}_2048" \
        [best [list ::phomat::transform $src $dst -angle 30 -interpolation $method]] $pixels
}
image delete $src $dst

# ---- raw2image: 512 x 512 I16 with a window ------------------------------

set raw [rawFile]
set view [image create photo -width 1024 -height 1024]
report "raw2image_512_to_1024" \
    [best [list ::phomat::raw2image $view -file $raw -width 512 -height 512 -pformat i16 -wl 40 -ww 400]] \
    [expr {1024 * 1024}]

# The same file through the Img package's raw reader (its -min and -max give
# the window of level 40 width 400: -160 to 240) and Tk's zoom into 1024.
if {[catch {package require img::raw} why]} {
    puts "skip img_raw_512_zoom_1024 img::raw is not available ($why; Debian: apt-get install libtk-img)"
} else {
    set read [image create photo]
    set format "raw -useheader false -width 512 -height 512 -nchan 1 -pixeltype short\
        -byteorder Intel -scanorder TopDown -min -160 -max 240"
    report "img_raw_512_zoom_1024" \
        [best [list apply {{read view raw format} {
            $read read $raw -format $format
            $view copy $read -zoom 2 -compositingrule set
        }} $read $view $raw $format]] [expr {1024 * 1024}]
    image delete $read
}
image delete $view

set step [image create photo -width 512 -height 512]
::phomat::raw2image $step -file $raw -width 512 -height 512 -pformat i16 -wl 40 -ww 400
report "F_512" [best {$step copy $step}] [expr {512 * 512}]
report "raw2image_512_to_512" \
    [best [list ::phomat::raw2image $step -file $raw -width 512 -height 512 -pformat i16 -wl 40 -ww 400]] \
    [expr {512 * 512}]
image delete $step

file delete -force $tmp
exit 0
