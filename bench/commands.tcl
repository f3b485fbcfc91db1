# Times the whole ::phomat commands against Tk's own work on the same
# content and against the Img package's raw reader, in one process, one
# thread. Run under an X display (Xvfb) with Tk's tclsh:
#
#     tclsh bench/commands.tcl ?-build DIR? ?-repeat N?
#
# DIR is the build directory holding libphomat.so and pkgIndex.tcl (default
# build-perf next to this script's directory). Each pair of rows is timed
# side by side: one untimed call of each, then N rounds of one call of each,
# alternating, and the median of each. Output lines:
#
#     cmd <name> <median microseconds per call>
#     skip <name> <reason>

package require Tk
wm withdraw .

set here [file dirname [file normalize [info script]]]
set build [file join [file dirname $here] build-perf]
set repeat 15
foreach {option value} $argv {
    switch -- $option {
        -build { set build [file normalize $value] }
        -repeat { set repeat $value }
        default { error "unknown option $option: use -build DIR, -repeat N" }
    }
}
set auto_path [linsert $auto_path 0 $build]
package require phomat

proc median {values} {
    set sorted [lsort -real $values]
    set n [llength $sorted]
    if {$n % 2} { return [lindex $sorted [expr {$n / 2}]] }
    expr {([lindex $sorted [expr {$n / 2 - 1}]] + [lindex $sorted [expr {$n / 2}]]) / 2.0}
}

# Medians in microseconds of the scripts of a pair, timed alternately. Each
# script runs at global level; prepare, when given, runs untimed before each
# call of the first script (to give its photo the content that it times).
proc pair {nameA scriptA nameB scriptB {prepareB {}}} {
    global repeat
    uplevel #0 $scriptA
    uplevel #0 $prepareB
    uplevel #0 $scriptB
    set a {}
    set b {}
    for {set i 0} {$i < $repeat} {incr i} {
        lappend a [lindex [uplevel #0 [list time $scriptA 1]] 0]
        uplevel #0 $prepareB
        lappend b [lindex [uplevel #0 [list time $scriptB 1]] 0]
    }
    puts [format "cmd %s %.1f" $nameA [median $a]]
    puts [format "cmd %s %.1f" $nameB [median $b]]
    flush stdout
}

source [file join [file dirname [file normalize [info script]]] private_directory.tcl]
set tmp [privateDirectory phomat-bench]

# A random opaque picture, through a binary PPM that Tk reads.
proc randomPicture {size} {
    global tmp
    set f [open /dev/urandom rb]
    set bytes [read $f [expr {3 * $size * $size}]]
    close $f
    set path [file join $tmp random$size.ppm]
    set f [open $path wb]
    puts -nonewline $f "P6\n$size $size\n255\n$bytes"
    close $f
    set photo [image create photo -file $path]
    file delete $path
    return $photo
}

# 512 x 512 signed 16-bit samples, least significant byte first, between 0
# and 1499 (the Img reader takes 16-bit samples as unsigned). The Python
# peer reads the same file.
proc rawFile {path} {
    expr {srand(54321)}
    set values {}
    for {set i 0} {$i < 512 * 512} {incr i} {
        lappend values [expr {int(rand() * 1500)}]
    }
    set f [open $path wb]
    puts -nonewline $f [binary format s* $values]
    close $f
    return $path
}

# ---- transform 2048 x 2048 ------------------------------------------------

set size 2048
set src [randomPicture $size]
set dst [image create photo -width $size -height $size]

# No options: the destination becomes a copy of the opaque source, and Tk's
# floor is its self-copy of that same opaque photo.
pair transform_none_2048 {::phomat::transform $src $dst} F_none_2048 {$dst copy $dst}

# Rotated by 30 degrees: Tk's cost of taking the pixels depends on them (it
# rebuilds the region of shown pixels from the alpha, and transparent
# corners cost it three times an opaque picture), so each method is held
# against Tk's self-copy of that method's own result.
foreach method {point linear cubic-a cubic-b cubic-c} {
    set call [list ::phomat::transform $src $dst -angle 30 -interpolation $method]
    pair transform_${method}_2048 $call F_${method}_2048 {$dst copy $dst} $call
}
image delete $src $dst

# ---- raw2image: 512 x 512 I16 with a window ------------------------------

set raw [rawFile [expr {[info exists ::env(PHOMAT_BENCH_RAW)] ? $::env(PHOMAT_BENCH_RAW) : [file join $tmp ct512.raw]}]]
set view [image create photo -width 1024 -height 1024]
set rawCall [list ::phomat::raw2image $view -file $raw -width 512 -height 512 -pformat i16 -wl 40 -ww 400]

# Against the Img package's raw reader (its -min and -max give the window of
# level 40 width 400: -160 to 240) and Tk's zoom into 1024.
if {[catch {package require img::raw} why]} {
    puts "skip img_raw_512_zoom_1024 img::raw is not available ($why; Debian package libtk-img)"
} else {
    set read [image create photo]
    set format "raw -useheader false -width 512 -height 512 -nchan 1 -pixeltype short\
        -byteorder Intel -scanorder TopDown -min -160 -max 240"
    pair raw2image_512_to_1024 $rawCall img_raw_512_zoom_1024 [list apply {{read view raw format} {
        $read read $raw -format $format
        $view copy $read -zoom 2 -compositingrule set
    }} $read $view $raw $format]
    image delete $read
}
image delete $view

set step [image create photo -width 512 -height 512]
set stepCall [list ::phomat::raw2image $step -file $raw -width 512 -height 512 -pformat i16 -wl 40 -ww 400]
pair raw2image_512_to_512 $stepCall F_512 {$step copy $step} $stepCall
image delete $step

file delete -force $tmp
exit 0
