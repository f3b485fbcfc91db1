# dicom/colour.tcl: colour frames as RGB bytes, pixel by pixel. RGB stored
# pixel by pixel is copied; stored plane by plane (planar configuration 1)
# it is interleaved; YBR_FULL and YBR_FULL_422 (two pixels sharing one pair
# of colour samples) are converted with the full-range conversion of JPEG
# (ISO/IEC 10918-5), which DICOM gives for YBR_FULL:
#
#     R = Y + 1.402 (Cr - 128)
#     G = Y - 0.114 * 1.772 / 0.587 (Cb - 128) - 0.299 * 1.402 / 0.587 (Cr - 128)
#     B = Y + 1.772 (Cb - 128)
#
# each rounded to the nearest whole number and kept within 0 to 255. Y is a
# whole number, so round(Y + t) is Y + round(t): the terms are rounded once,
# in tables, and a pixel costs three lookups and three sums.

namespace eval ::dicom {
    # Pixels converted at a time.
    variable colourChunk 65536
}

proc ::dicom::Colour {info in out} {
    foreach key {path offset length rows columns photometric planar} {
        set $key [dict get $info $key]
    }
    if {$photometric eq "RGB" && $planar == 0} {
        Copy $in $path $offset $length $out
        return
    }
    set ybr [expr {$photometric ne "RGB"}]
    if {$ybr} {
        YbrTables
    }
    set pixels [expr {$rows * $columns}]
    set step $::dicom::colourChunk
    for {set p 0} {$p < $pixels} {incr p $n} {
        set n [expr {min($step, $pixels - $p)}]
        if {$planar == 1} {
            set planes {}
            foreach plane {0 1 2} {
                lappend planes [Bytes $in $path $offset $length \
                    [expr {$plane * $pixels + $p}] $n]
            }
            set triples [Interleave {*}$planes]
        } elseif {$photometric eq "YBR_FULL_422"} {
            # Y1 Y2 Cb Cr for each pair of pixels; pixels is even.
            binary scan [Bytes $in $path $offset $length [expr {2 * $p}] [expr {2 * $n}]] cu* quads
            set triples {}
            foreach {y1 y2 cb cr} $quads {
                lappend triples $y1 $cb $cr $y2 $cb $cr
            }
        } else {
            binary scan [Bytes $in $path $offset $length [expr {3 * $p}] [expr {3 * $n}]] cu* triples
        }
        if {$ybr} {
            set triples [YbrToRgb $triples]
        }
        puts -nonewline $out [binary format c* $triples]
    }
}

# n bytes from byte at of the frame's samples.
proc ::dicom::Bytes {in path offset length at n} {
    seek $in [expr {$offset + $at}]
    set data [::read $in $n]
    if {[string length $data] != $n} {
        Short $path $offset $length [expr {$at + [string length $data]}]
    }
    return $data
}

# Three planes' bytes as one list of triples.
proc ::dicom::Interleave {first second third} {
    binary scan $first cu* a
    binary scan $second cu* b
    binary scan $third cu* c
    set triples {}
    foreach x $a y $b z $c {
        lappend triples $x $y $z
    }
    return $triples
}

proc ::dicom::YbrToRgb {triples} {
    variable ybrRed
    variable ybrGreen
    variable ybrBlue
    variable clamp
    set rgb {}
    foreach {y cb cr} $triples {
        lappend rgb [lindex $clamp [expr {$y + [lindex $ybrRed $cr]}]] \
            [lindex $clamp [expr {$y + [lindex $ybrGreen [expr {$cb << 8 | $cr}]]}]] \
            [lindex $clamp [expr {$y + [lindex $ybrBlue $cb]}]]
    }
    return $rgb
}

# The rounded terms of the conversion, each plus 512, made on first use; and
# the table that keeps a sum within 0 to 255, entry i for the sum i - 512
# (every sum of a sample and a term lies well inside -512 to 1023).
proc ::dicom::YbrTables {} {
    variable ybrRed
    variable ybrGreen
    variable ybrBlue
    variable clamp
    if {[info exists clamp]} {
        return
    }
    set red {}
    set blue {}
    set green {}
    for {set c 0} {$c < 256} {incr c} {
        lappend red [expr {int(floor(1.402 * ($c - 128) + 0.5)) + 512}]
        lappend blue [expr {int(floor(1.772 * ($c - 128) + 0.5)) + 512}]
    }
    set gb [expr {-0.114 * 1.772 / 0.587}]
    set gr [expr {-0.299 * 1.402 / 0.587}]
    for {set cb 0} {$cb < 256} {incr cb} {
        for {set cr 0} {$cr < 256} {incr cr} {
            lappend green [expr {int(floor($gb * ($cb - 128) + $gr * ($cr - 128) + 0.5)) + 512}]
        }
    }
    set clamp {}
    for {set v -512} {$v < 1024} {incr v} {
        lappend clamp [expr {$v < 0 ? 0 : $v > 255 ? 255 : $v}]
    }
    set ybrRed $red
    set ybrGreen $green
    set ybrBlue $blue
}
