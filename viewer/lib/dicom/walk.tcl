# dicom/walk.tcl: walking a header element by element.
#
# The header is walked forward through a window of the file held in R(buf),
# R(base) being the offset of its first byte. Every position and length is
# checked against the file size before use, so a damaged length can only end
# the walk with an error, never make it read or loop past the end. A
# deflated data set is walked the same way through an inflating channel
# (R(stream) 1): it only moves forward, and its end is found by reading.
#
# R also holds: path, chan, size, u16 and u32 (binary scan letters of the
# data set's byte order), count (elements walked) and values (the elements
# read at the top level).

# Makes sure bytes [at, at + n) are in the window; returns the index of the
# first of them in R(buf).
proc ::dicom::Need {rv at n what} {
    upvar 1 $rv R
    variable chunk
    if {$at + $n > $R(size)} {
        Fail TRUNCATED $R(path) "truncated: $what at byte $at needs $n bytes,\
            the file ends at byte $R(size)"
    }
    set i [expr {$at - $R(base)}]
    if {$i >= 0 && $i + $n <= [string length $R(buf)]} {
        return $i
    }
    if {$R(stream)} {
        return [NeedStream R $at $n $what]
    }
    seek $R(chan) $at
    set R(buf) [::read $R(chan) [expr {max($n, $chunk)}]]
    set R(base) $at
    if {[string length $R(buf)] < $n} {
        Fail TRUNCATED $R(path) "truncated: $what at byte $at needs $n bytes"
    }
    return 0
}

# Need for an inflating channel: the bytes before at are let go, and more
# are read until the window holds the n bytes.
proc ::dicom::NeedStream {rv at n what} {
    upvar 1 $rv R
    variable chunk
    set i [expr {$at - $R(base)}]
    if {$i < 0} {
        Malformed R $at "the walk went back in a deflated data set"
    }
    set R(buf) [string range $R(buf) $i end]
    set R(base) $at
    while {[string length $R(buf)] < $n} {
        if {[catch {::read $R(chan) $chunk} more]} {
            Malformed R $at "the deflated data set does not inflate ($more)"
        }
        if {$more eq ""} {
            set R(size) [expr {$R(base) + [string length $R(buf)]}]
            Fail TRUNCATED $R(path) "truncated: $what at byte $at of the\
                inflated data set needs $n bytes, it ends at byte $R(size)"
        }
        append R(buf) $more
    }
    return 0
}

# Whether the walk stands at the end of the data: for an inflating channel
# that is known only by trying to read on.
proc ::dicom::AtEnd {rv pos} {
    upvar 1 $rv R
    if {$pos >= $R(size)} {
        return 1
    }
    if {!$R(stream)} {
        return 0
    }
    if {$pos - $R(base) < [string length $R(buf)]} {
        return 0
    }
    expr {[catch {NeedStream R $pos 1 "an element"}] != 0}
}

proc ::dicom::Malformed {rv at message} {
    upvar 1 $rv R
    Fail MALFORMED $R(path) "malformed at byte $at: $message"
}

# Reads one element header at pos: sets tag (as gggg,eeee), group, vr (empty
# in implicit VR), len (-1 for an undefined length) and val (the offset of the
# value) in the caller. Counts the elements and holds the header's limits.
proc ::dicom::Header {rv pos implicit} {
    upvar 1 $rv R tag tag group group vr vr len len val val
    variable longVRs
    variable shortVRs
    variable maxElements
    variable maxHeaderBytes
    if {[incr R(count)] > $maxElements} {
        Fail LIMIT $R(path) "the header holds more than $maxElements elements\
            before the pixel data; it is taken for damage and not read"
    }
    if {$pos > $maxHeaderBytes} {
        Fail LIMIT $R(path) "the header is larger than $maxHeaderBytes bytes\
            before the pixel data; it is taken for damage and not read"
    }
    set i [Need R $pos 8 "an element"]
    binary scan $R(buf) @$i$R(u16)$R(u16) group element
    set tag [format %04X,%04X $group $element]
    # Items and delimiters have no VR in any transfer syntax.
    if {$implicit || $group == 0xFFFE} {
        set vr {}
        binary scan $R(buf) @[expr {$i + 4}]$R(u32) len
        set val [expr {$pos + 8}]
    } else {
        binary scan $R(buf) @[expr {$i + 4}]a2 vr
        if {$vr in $shortVRs} {
            binary scan $R(buf) @[expr {$i + 6}]$R(u16) len
            set val [expr {$pos + 8}]
        } elseif {$vr in $longVRs} {
            set i [Need R $pos 12 "an element"]
            binary scan $R(buf) @[expr {$i + 8}]$R(u32) len
            set val [expr {$pos + 12}]
        } else {
            Malformed R $pos "element ($tag) has an unknown value representation \"$vr\""
        }
    }
    if {$len == 0xFFFFFFFF} {
        set len -1
    } elseif {$val + $len > $R(size)} {
        set what [expr {$tag eq "7FE0,0010" ? "the pixel data" : "element ($tag)"}]
        Fail TRUNCATED $R(path) "truncated: $what at byte $pos claims\
            $len bytes, the file ends at byte $R(size)"
    }
}

# Walks data elements from pos to end (-1: up to the item's delimiter, or at
# depth 0 up to the pixel data). With record, the wanted elements and
# sequences are read; returns {position-after values}. At depth 0 it stops
# at the pixel data with R(pixels) set to {offset length}.
proc ::dicom::Walk {rv pos implicit depth end record} {
    upvar 1 $rv R
    variable byTag
    variable maxDepth
    if {$depth > $maxDepth} {
        Malformed R $pos "sequences nested more than $maxDepth deep"
    }
    set values {}
    while 1 {
        if {$end >= 0 && $pos >= $end} {
            if {$pos > $end} {
                Malformed R $end "an element runs past the end of its item"
            }
            return [list $pos $values]
        }
        if {$depth == 0 && [AtEnd R $pos]} {
            Fail NOPIXELS $R(path) "holds no pixel data (it is no image)"
        }
        set at $pos
        Header R $pos $implicit
        if {$group == 0xFFFE} {
            if {$tag eq "FFFE,E00D" && $depth > 0 && $end < 0} {
                return [list $val $values]
            }
            Malformed R $at "unexpected item or delimiter ($tag)"
        }
        set entry [expr {$record && [dict exists $byTag $tag] ? [dict get $byTag $tag] : {}}]
        if {[lindex $entry 1] eq "seq" && $vr in {"" SQ UN}} {
            # An undefined-length UN holds its sequence in implicit VR.
            set inner [expr {$implicit || $vr eq "UN"}]
            lassign [Sequence R $val $len $inner $depth 1] pos items
            dict set values [lindex $entry 0] $items
            continue
        }
        if {$len < 0} {
            if {$tag eq "7FE0,0010" && $depth == 0} {
                set R(pixels) [list $val -1]
                return [list $val $values]
            }
            if {$implicit || $vr eq "SQ"} {
                set pos [lindex [Sequence R $val -1 $implicit $depth 0] 0]
            } elseif {$vr eq "UN"} {
                set pos [lindex [Sequence R $val -1 1 $depth 0] 0]
            } else {
                Malformed R $at "element ($tag) of VR $vr has an undefined length"
            }
            continue
        }
        if {$depth == 0 && $tag eq "7FE0,0010"} {
            set R(pixels) [list $val $len]
            return [list $val $values]
        }
        if {$entry ne ""} {
            lassign $entry key type
            dict set values $key [Decode R $val $len $type $key]
        }
        set pos [expr {$val + $len}]
    }
}

# A sequence whose items start at pos, of len bytes (-1: up to its
# delimiter); returns {position-after items}, the items' values when record
# is set. Each item is walked, so that nested sequences of undefined length
# are found.
proc ::dicom::Sequence {rv pos len implicit depth record} {
    upvar 1 $rv R
    set end [expr {$len < 0 ? -1 : $pos + $len}]
    set items {}
    while 1 {
        if {$end >= 0 && $pos >= $end} {
            return [list $pos $items]
        }
        set at $pos
        Header R $pos $implicit
        switch -- $tag {
            FFFE,E0DD {
                if {$end >= 0} {
                    Malformed R $at "a sequence delimiter in a sequence of defined length"
                }
                return [list $val $items]
            }
            FFFE,E000 {
                set itemEnd [expr {$len < 0 ? -1 : $val + $len}]
                lassign [Walk R $val $implicit [expr {$depth + 1}] $itemEnd $record] pos values
                lappend items $values
            }
            default {
                Malformed R $at "element ($tag) where a sequence item belongs"
            }
        }
    }
}

# The value of a wanted element: a number (us), a list of numbers (ds, is),
# a trimmed string (text), the bytes less their padding (raw); empty for an
# empty value. A decimal value that is no number is refused here, naming
# the element.
proc ::dicom::Decode {rv at len type key} {
    upvar 1 $rv R
    variable maxValue
    variable names
    if {$len == 0} {
        return {}
    }
    if {$len > $maxValue} {
        Fail VALUE $R(path) "[dict get $names $key] holds $len bytes, more than\
            such a value can need" $key
    }
    set i [Need R $at $len "a value"]
    set bytes [string range $R(buf) $i [expr {$i + $len - 1}]]
    switch -- $type {
        us {
            if {$len < 2} {
                Fail VALUE $R(path) "[dict get $names $key] holds $len byte, not a 16-bit number" $key
            }
            binary scan $bytes $R(u16) value
            return $value
        }
        text {
            return [string trim $bytes " \0"]
        }
        raw {
            return [string trimright $bytes " \0"]
        }
        default {
            return [Decimals $R(path) $key $bytes $type]
        }
    }
}
