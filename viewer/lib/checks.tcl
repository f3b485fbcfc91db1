# Checks of what comes from the user or from a file before it reaches the
# viewer's arithmetic, and of what memory a picture's photos will take.
# Tcl's expr reads 010 as octal, takes Inf and NaN for numbers and grows
# integers without bound; a number from outside therefore passes through
# one of these first, and a value out of range is refused with a message
# that names it, never with Tcl's own "integer value too large" or
# "domain error".

# 1 when the word is a finite number: Tcl reads Inf and NaN as doubles, and
# either would poison every later computation of the view.
proc ::view::isFinite {word} {
    expr {[string is double -strict $word] && ![catch {expr {$word * 0}}]}
}

# A number the user typed, as the view keeps it: an integer stays one, a
# real becomes a double. Read as decimal, since Tcl would take 010 for 8
# and 0x10 for 16; {} when the word is no finite decimal number.
proc ::view::decimal {word} {
    set word [string trim $word]
    if {[regexp {^([+-]?)0*([0-9]+)$} $word -> sign digits]} {
        # A decimal integer of any length, as a double when it is long.
        if {[string length $digits] > 15} {
            return [expr {double([string trimleft $sign +]$digits)}]
        }
        return [string trimleft $sign +]$digits
    }
    if {![regexp {^[+-]?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][+-]?[0-9]+)?$} $word]
            || ![isFinite $word]} {
        return {}
    }
    expr {double($word)}
}

# The largest magnitude the viewer takes for a window level or width, a
# pan or an angle: far beyond any picture's values, far below where
# doubles stop holding whole numbers.
namespace eval ::view {
    variable numberLimit 1e12
}

# A decimal number within the limit, or {} (see decimal).
proc ::view::boundedDecimal {word} {
    variable numberLimit
    set number [decimal $word]
    if {$number eq "" || abs($number) > $numberLimit} {
        return {}
    }
    return $number
}

# A decimal integer from lo to hi, or {}.
proc ::view::integerIn {word lo hi} {
    if {![regexp {^[+-]?[0-9]+$} $word]} {
        return {}
    }
    # Leading zeros are no octal prefix; a long word is out of range
    # whatever its digits.
    set digits [string trimleft [string trimleft $word +-] 0]
    if {[string length $digits] > 18} {
        return {}
    }
    if {$digits eq ""} {
        set digits 0
    }
    set value [expr {[string index $word 0] eq "-" ? -$digits : $digits}]
    if {$value < $lo || $value > $hi} {
        return {}
    }
    return $value
}

# Text from a file or a file name as a message shows it: control
# characters (C0, DEL, C1) written as escapes, so that none reaches the
# terminal or a message box raw.
proc ::view::printable {text} {
    set out {}
    foreach c [split $text ""] {
        scan $c %c code
        if {$code < 0x20 || ($code >= 0x7f && $code < 0xa0)} {
            set named {10 {\n} 13 {\r} 9 {\t}}
            append out [expr {[dict exists $named $code] ? [dict get $named $code] : [format {\x%02x} $code]}]
        } else {
            append out $c
        }
    }
    return $out
}

# A file name as messages show it.
proc ::view::quoted {path} {
    printable $path
}

# Refuses a photo whose pixels would pass Tk's limit, before it is made.
proc ::view::checkPhotoSize {what w h} {
    variable photoLimit
    if {wide($w) * $h * 4 >= $photoLimit} {
        error "$what of $w x $h pixels is too large: its photo would need\
            [expr {wide($w) * $h * 4}] bytes, Tk's limit is [expr {$photoLimit - 1}]"
    }
}

# ---------------------------------------------------------------- memory

# What the photos of a w x h picture in a dw x dh view take at most, in
# bytes: the slice's photo (4 bytes a pixel), its framed copy for turned
# views, raw2image's samples and result while it runs (2 + 1 a pixel), the
# slice as a string for the statistics (about 6), the shown photo and the
# composed view of a PNG (up to twice the view, 4 bytes a pixel each), and
# the reduced slice of drafts with its framed copy (up to draftLimit views
# each, render.tcl).
proc ::view::photoBytes {w h dw dh} {
    variable draftLimit
    expr {wide($w) * $h * (4 + 3 + 6) + 4 * (wide($w) + 2) * ($h + 2) + 8 * 2 * wide($dw) * $dh
          + 2 * 4 * $draftLimit * wide($dw) * $dh}
}

# The bytes this viewer may still take: PHOMAT_VIEW_MEMORY (bytes) when
# set, else the least of MemAvailable in /proc/meminfo and what the
# control group's memory.max leaves; {} when none of them can be read.
proc ::view::availableMemory {} {
    global env
    if {[info exists env(PHOMAT_VIEW_MEMORY)]} {
        set limit [integerIn [string trim $env(PHOMAT_VIEW_MEMORY)] 0 [expr {2**62}]]
        if {$limit eq ""} {
            error "PHOMAT_VIEW_MEMORY must be a number of bytes, not\
                \"[printable $env(PHOMAT_VIEW_MEMORY)]\""
        }
        return [list $limit "PHOMAT_VIEW_MEMORY"]
    }
    set found {}
    if {![catch {open /proc/meminfo r} chan]} {
        set text [read $chan]
        close $chan
        if {[regexp -line {^MemAvailable:\s+([0-9]+) kB$} $text -> kb]} {
            set found [list [expr {wide($kb) * 1024}] "MemAvailable in /proc/meminfo"]
        }
    }
    # A control group (a container) may allow less than the machine has.
    set max {}
    set current {}
    if {![catch {open /sys/fs/cgroup/memory.max r} chan]} {
        set max [string trim [read $chan]]
        close $chan
    }
    if {![catch {open /sys/fs/cgroup/memory.current r} chan]} {
        set current [string trim [read $chan]]
        close $chan
    }
    if {[string is wideinteger -strict $max] && [string is wideinteger -strict $current]} {
        set left [expr {max(0, $max - $current)}]
        if {$found eq "" || $left < [lindex $found 0]} {
            set found [list $left "the memory.max of this control group"]
        }
    }
    return $found
}

# Refuses a picture whose photos would not fit in the memory left, before
# any of them is made.
proc ::view::checkMemory {w h dw dh} {
    set need [photoBytes $w $h $dw $dh]
    lassign [availableMemory] available source
    if {$available ne "" && $need > $available} {
        error "a picture of $w x $h pixels is too large for the memory left: its\
            photos would take about [expr {($need + (1 << 20) - 1) >> 20}] MiB,\
            [expr {$available >> 20}] MiB are available ($source)"
    }
}
