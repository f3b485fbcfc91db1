# Writes a 512 x 512 CT-like test slice of a chest as headerless signed 16-bit
# little-endian samples (Hounsfield-like units), the bundled default picture
# of the demo and the viewer tests. The output is the same on every run.
#
#   tclsh make_phantom.tcl out.raw
#
# What lies where (centre of the slice is (256, 262), y grows downward):
#   air      -1000  outside the body
#   fat       -100  a subcutaneous layer under the skin
#   tissue     ~40  muscle and mediastinum, with a mild smooth texture (+-8)
#   bone       900  a rib cage rim; the vertebra has a 1000 cortex and 350 core
#   lungs     ~-820 two lobes left and right of the centre (+-30)
#   vessel     200  a contrast-filled aorta at (266, 205), off the midline so
#                   that mirroring and rotation show
# The regions are flat except tissue and lungs, so their windowed grays are
# exact and the tests can check them.

namespace eval phantom {
    variable size 512

    # Is (x, y) inside the ellipse centred at (cx, cy) with half axes a, b?
    # Strictly inside: the four points on the rim at whole half axes would
    # stand out as one-pixel spikes.
    proc inside {x y cx cy a b} {
        expr {(($x - $cx) / double($a)) ** 2 + (($y - $cy) / double($b)) ** 2 < 1.0}
    }

    # The sample at (x, y): the innermost region that contains it wins.
    proc sample {x y} {
        if {![inside $x $y 256 262 230 190]} {return -1000}
        if {![inside $x $y 256 262 214 174]} {return -100}
        if {![inside $x $y 256 262 200 160]} {return [tissue $x $y]}
        if {![inside $x $y 256 262 192 152]} {return 900}
        if {[inside $x $y 256 372 30 26]} {
            return [expr {[inside $x $y 256 372 25 21] ? 350 : 1000}]
        }
        if {[inside $x $y 266 205 11 11]} {return 200}
        if {[inside $x $y 170 240 62 95] || [inside $x $y 342 240 62 95]} {
            return [expr {-820 + round(30 * sin($x * 0.11) * sin($y * 0.13))}]
        }
        return [tissue $x $y]
    }

    proc tissue {x y} {
        expr {40 + round(8 * sin($x * 0.07) * cos($y * 0.05))}
    }

    proc write {path} {
        variable size
        file mkdir [file dirname $path]
        set f [open $path wb]
        for {set y 0} {$y < $size} {incr y} {
            set row {}
            for {set x 0} {$x < $size} {incr x} {
                lappend row [sample $x $y]
            }
            # "s" is 16-bit little-endian whatever the host's byte order.
            puts -nonewline $f [binary format s* $row]
        }
        close $f
    }
}

if {[llength $argv] != 1} {
    puts stderr "usage: make_phantom.tcl out.raw"
    exit 2
}
phantom::write [lindex $argv 0]
