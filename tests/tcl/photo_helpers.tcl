# Helpers of the command suites: fixtures whose pixels encode their
# coordinates, photos read back as grids or RGBA rows, and child processes
# under a memory limit.

# Colour of pixel (x, y) of a coordinate fixture. The blue 200 tells a
# fixture pixel from the black or transparent fill around a picture.
proc coordColor {x y} {
    list [expr {10 * ($x + 1)}] [expr {10 * ($y + 1)}] 200
}

# An opaque photo w x h whose pixel (x, y) has coordColor x y, so that a
# resampled pixel shows exactly which source pixel it came from.
proc coordPhoto {name w h} {
    image create photo $name -width $w -height $h
    set rows {}
    for {set y 0} {$y < $h} {incr y} {
        set row {}
        for {set x 0} {$x < $w} {incr x} {
            lappend row [format #%02x%02x%02x {*}[coordColor $x $y]]
        }
        lappend rows $row
    }
    $name put $rows
    return $name
}

# Fixture files of a test file, written with writeBytes and removed together
# at its end.
proc fixture {name bytes} {
    set path [writeBytes $name $bytes]
    lappend ::fixtureFiles $path
    return $path
}
proc removeFixtures {} {
    if {[info exists ::fixtureFiles]} {
        file delete -force {*}$::fixtureFiles
        unset ::fixtureFiles
    }
}

# The bytes of a w x h raw RGB picture whose pixel (x, y) has coordColor x y.
proc coordRgbBytes {w h} {
    set bytes {}
    for {set y 0} {$y < $h} {incr y} {
        for {set x 0} {$x < $w} {incr x} {
            append bytes [binary format c3 [coordColor $x $y]]
        }
    }
    return $bytes
}

# A photo read back as rows of cells: "xy" for a pixel that shows fixture
# pixel (x, y) (single digits, opaque), "--" for transparent black, "**" for
# opaque black, and the raw {r g b transparent} for anything else.
proc coordGrid {photo} {
    set grid {}
    for {set y 0} {$y < [image height $photo]} {incr y} {
        set row {}
        for {set x 0} {$x < [image width $photo]} {incr x} {
            lassign [$photo get $x $y] r g b
            set clear [$photo transparency get $x $y]
            if {$clear && $r == 0 && $g == 0 && $b == 0} {
                lappend row --
            } elseif {!$clear && $r == 0 && $g == 0 && $b == 0} {
                lappend row **
            } elseif {!$clear && $b == 200 && $r % 10 == 0 && $g % 10 == 0
                      && $r >= 10 && $r <= 100 && $g >= 10 && $g <= 100} {
                lappend row [expr {$r / 10 - 1}][expr {$g / 10 - 1}]
            } else {
                lappend row [list $r $g $b $clear]
            }
        }
        lappend grid $row
    }
    return $grid
}

# -match grid compares grids as lists of rows, so that an expected grid can
# be written one row a line.
proc gridMatch {expected actual} {
    expr {[lmap row $expected {list {*}$row}] eq [lmap row $actual {list {*}$row}]}
}
customMatch grid gridMatch

# The gray levels of row y of a photo, with the count of pixels that are not
# gray (r, g and b unequal) or not opaque.
proc grayRow {photo {y 0}} {
    set grays {}
    set odd 0
    for {set x 0} {$x < [image width $photo]} {incr x} {
        lassign [$photo get $x $y] r g b
        if {$r != $g || $g != $b || [$photo transparency get $x $y]} {incr odd}
        lappend grays $r
    }
    list $grays $odd
}

# A PNG chunk: length, type, data and the CRC of type and data.
proc pngChunk {type data} {
    set body $type$data
    binary format Ia*I [string length $data] $body [zlib crc32 $body]
}

# A photo built from rows of {r g b a}, through an RGBA PNG, so that it can
# hold alpha values between 0 and 255, which "put" with colours cannot.
proc rgbaPhoto {name rows} {
    set h [llength $rows]
    set w [llength [lindex $rows 0]]
    set raw {}
    foreach row $rows {
        append raw [binary format c 0]
        foreach pixel $row {append raw [binary format c4 $pixel]}
    }
    set png [binary format H* 89504e470d0a1a0a]
    append png [pngChunk IHDR [binary format IIccccc $w $h 8 6 0 0 0]]
    append png [pngChunk IDAT [zlib compress $raw]]
    append png [pngChunk IEND {}]
    image create photo $name -format png -data $png
}

# A photo's pixels as Tk writes them to PNG: its width, height, channels (1
# gray, 2 gray and alpha, 3 colour, 4 colour and alpha: Tk leaves out what
# the photo does not need) and the rows of bytes, each after its filter
# byte. Tk writes every row unfiltered; anything else is an error.
proc photoPngPixels {photo} {
    set png [$photo data -format png]
    set pos 8
    set idat {}
    while {$pos < [string length $png]} {
        binary scan $png @${pos}Ia4 length type
        set data [string range $png [expr {$pos + 8}] [expr {$pos + 7 + $length}]]
        if {$type eq "IHDR"} {binary scan $data IIcucu w h depth colourType}
        if {$type eq "IDAT"} {append idat $data}
        incr pos [expr {12 + $length}]
    }
    set channelsOfType {0 1 4 2 2 3 6 4}
    if {$depth != 8 || ![dict exists $channelsOfType $colourType]} {
        error "unexpected PNG from Tk: depth $depth, colour type $colourType"
    }
    set channels [dict get $channelsOfType $colourType]
    set rows [zlib decompress $idat]
    set rowBytes [expr {1 + $w * $channels}]
    for {set y 0} {$y < $h} {incr y} {
        if {[string index $rows [expr {$y * $rowBytes}]] ne "\0"} {error "PNG row $y is filtered"}
    }
    list $w $h $channels $rows
}

# A photo read back as rows of {r g b a}, alpha included.
proc photoRgba {photo} {
    lassign [photoPngPixels $photo] w h channels rows
    binary scan $rows cu* bytes
    set rows {}
    set i 0
    for {set y 0} {$y < $h} {incr y} {
        incr i
        set row {}
        for {set x 0} {$x < $w} {incr x} {
            set pixel [lrange $bytes $i [expr {$i + $channels - 1}]]
            if {$channels <= 2} {set pixel [linsert $pixel 1 {*}[lrepeat 2 [lindex $pixel 0]]]}
            if {$channels % 2} {lappend pixel 255}
            lappend row $pixel
            incr i $channels
        }
        lappend rows $row
    }
    return $rows
}

# AddressSanitizer reserves far more address space than any ulimit -v allows,
# so the memory-limit tests only run without it.
proc underAsan {} {
    set f [open /proc/self/maps]
    set maps [read $f]
    close $f
    string match *libasan* $maps
}
testConstraint notAsan [expr {![underAsan]}]

# Runs a script in a child tclsh with Tk and phomat loaded, under a limit of
# its address space to base + extra kilobytes, where base is what such a
# child uses before the script; returns what the script prints.
proc runLimited {extraKb script} {
    set prologue {
        package require Tk
        wm withdraw .
        load $env(PHOMAT_LIBRARY) Phomat
    }
    set probe [makeFile "$prologue
        set f \[open /proc/self/status\]
        regexp {VmSize:\\s+(\\d+)} \[read \$f\] -> kb
        puts \$kb
        exit" probe.tcl]
    set base [exec [info nameofexecutable] $probe]
    set child [makeFile "$prologue\n$script\nexit" child.tcl]
    set limit [expr {$base + $extraKb}]
    exec sh -c {ulimit -v "$1" && exec "$2" "$3"} sh $limit [info nameofexecutable] $child
}

# Runs a script in a child tclsh with Tk and phomat loaded and the allocation
# shim preloaded (its commands failalloc::arm, ::disarm and ::refused loaded
# too); returns what the script prints. Plain builds only: see
# tests/CMakeLists.txt.
testConstraint failAllocShim [info exists ::env(PHOMAT_FAIL_ALLOC_SHIM)]
proc runFailingAlloc {script} {
    set prologue {
        package require Tk
        wm withdraw .
        load $env(PHOMAT_LIBRARY) Phomat
        load $env(PHOMAT_FAIL_ALLOC_SHIM) Failalloc
    }
    set child [makeFile "$prologue\n$script\nexit" child.tcl]
    exec env LD_PRELOAD=$::env(PHOMAT_FAIL_ALLOC_SHIM) [info nameofexecutable] $child
}

# A photo as the screen shows it, through the Img package's window format:
# pixels outside the photo's shown region (its transparency mask) show the
# label's green background instead.
testConstraint imgWindow [expr {![catch {package require img::window}]}]
proc shownPixels {photo} {
    label .shown -image $photo -bg #00ff00 -bd 0 -highlightthickness 0 -padx 0 -pady 0
    wm deiconify .
    pack .shown
    update
    set capture [image create photo -format window -data .shown]
    set rows {}
    for {set y 0} {$y < [image height $photo]} {incr y} {
        set row {}
        for {set x 0} {$x < [image width $photo]} {incr x} {lappend row [$capture get $x $y]}
        lappend rows $row
    }
    image delete $capture
    destroy .shown
    wm withdraw .
    return $rows
}

# What the screen should show of a photo: each pixel's colour, or the green
# background where it is transparent.
proc expectedPixels {photo} {
    set rows {}
    for {set y 0} {$y < [image height $photo]} {incr y} {
        set row {}
        for {set x 0} {$x < [image width $photo]} {incr x} {
            lappend row [expr {[$photo transparency get $x $y] ? {0 255 0} : [$photo get $x $y]}]
        }
        lappend rows $row
    }
    return $rows
}
