# dicom.tcl: reads uncompressed DICOM slices for phomat-view, in plain Tcl.
#
#   dicom::probe path          1 when the file carries the "DICM" marker
#   dicom::read path           a dict describing the one slice in the file
#   dicom::series dir          dicts of the one series in a folder, in order
#   dicom::extract info out    writes the slice as a raw file for raw2image
#
# Only what the viewer needs is read: the little-endian uncompressed transfer
# syntaxes (implicit and explicit VR), 16-bit and 8-bit gray (MONOCHROME2 and
# MONOCHROME1) and 8-bit RGB stored pixel by pixel, one frame per file. Every
# other file is refused with a message that starts with the file name; the
# error code is {DICOM kind ...} with kind one of NOTDICOM, SYNTAX, LAYOUT,
# TRUNCATED, MALFORMED, NOPIXELS, NOFILES, SERIES.
#
# The slice dict: path, rows, columns, samples (1 or 3), bits (allocated, 8
# or 16), stored (bits stored), signed (0/1), slope and intercept (1.0 and
# 0.0 when absent), center and width (the first window of the file, in
# modality units, or {}), spacing ({row col} in mm: between rows, then
# between columns, or {}), position ({x y z} or {}), orientation (6 numbers
# or {}), instance, series (UID), modality, photometric, syntax (UID),
# offset and length (of the first frame's samples), frames (always 1).
#
# extract returns {pformat i16|rgb a A b B}: a raw sample s stands for the
# modality value A * s + B. A window (level, width) in modality units is
# (level - B) / A, width / |A| in raw units. A is negative for MONOCHROME1,
# whose samples are written turned round so that raw2image shows high
# values dark; slices of one series may differ in A and B.
#
# Note: inside this namespace the core's [read] is shadowed by dicom::read,
# so the channel command is always written ::read.

namespace eval ::dicom {
    namespace export probe read series extract

    # Transfer syntaxes by UID: name and whether this reader opens it.
    variable syntaxes {
        1.2.840.10008.1.2        {{Implicit VR Little Endian} 1}
        1.2.840.10008.1.2.1      {{Explicit VR Little Endian} 1}
        1.2.840.10008.1.2.1.98   {{Encapsulated Uncompressed Explicit VR Little Endian} 0}
        1.2.840.10008.1.2.1.99   {{Deflated Explicit VR Little Endian} 0}
        1.2.840.10008.1.2.2      {{Explicit VR Big Endian} 0}
        1.2.840.10008.1.2.4.50   {{JPEG Baseline} 0}
        1.2.840.10008.1.2.4.51   {{JPEG Extended} 0}
        1.2.840.10008.1.2.4.57   {{JPEG Lossless} 0}
        1.2.840.10008.1.2.4.70   {{JPEG Lossless, First-Order Prediction} 0}
        1.2.840.10008.1.2.4.80   {{JPEG-LS Lossless} 0}
        1.2.840.10008.1.2.4.81   {{JPEG-LS Near-Lossless} 0}
        1.2.840.10008.1.2.4.90   {{JPEG 2000 Lossless} 0}
        1.2.840.10008.1.2.4.91   {{JPEG 2000} 0}
        1.2.840.10008.1.2.4.92   {{JPEG 2000 Multi-component Lossless} 0}
        1.2.840.10008.1.2.4.93   {{JPEG 2000 Multi-component} 0}
        1.2.840.10008.1.2.4.94   {{JPIP Referenced} 0}
        1.2.840.10008.1.2.4.95   {{JPIP Referenced Deflate} 0}
        1.2.840.10008.1.2.4.100  {{MPEG2 Main Profile} 0}
        1.2.840.10008.1.2.4.101  {{MPEG2 High Profile} 0}
        1.2.840.10008.1.2.4.102  {{MPEG-4 AVC/H.264 High Profile} 0}
        1.2.840.10008.1.2.4.103  {{MPEG-4 AVC/H.264 BD-compatible High Profile} 0}
        1.2.840.10008.1.2.4.104  {{MPEG-4 AVC/H.264 High Profile for 2D Video} 0}
        1.2.840.10008.1.2.4.105  {{MPEG-4 AVC/H.264 High Profile for 3D Video} 0}
        1.2.840.10008.1.2.4.106  {{MPEG-4 AVC/H.264 Stereo High Profile} 0}
        1.2.840.10008.1.2.4.107  {{HEVC/H.265 Main Profile} 0}
        1.2.840.10008.1.2.4.108  {{HEVC/H.265 Main 10 Profile} 0}
        1.2.840.10008.1.2.4.201  {{High-Throughput JPEG 2000 Lossless} 0}
        1.2.840.10008.1.2.4.202  {{High-Throughput JPEG 2000 RPCL Lossless} 0}
        1.2.840.10008.1.2.4.203  {{High-Throughput JPEG 2000} 0}
        1.2.840.10008.1.2.5      {{RLE Lossless} 0}
    }

    # The elements read from the top level of the data set: tag, key in the
    # parsed values, how the value is decoded (us: first unsigned 16-bit
    # number; ds/is: backslash-separated decimal strings; text: trimmed),
    # and the name used in messages. Implicit VR files carry no VR, so this
    # table is what says how to read a value.
    variable wanted {
        0008,0060 modality    text modality
        0020,000E series      text {series instance UID}
        0020,0013 instance    is   {instance number}
        0020,0032 position    ds   {image position}
        0020,0037 orientation ds   {image orientation}
        0028,0002 samples     us   {samples per pixel}
        0028,0004 photometric text {photometric interpretation}
        0028,0006 planar      us   {planar configuration}
        0028,0008 frames      is   {number of frames}
        0028,0010 rows        us   rows
        0028,0011 columns     us   columns
        0028,0030 spacing     ds   {pixel spacing}
        0028,0100 bits        us   {bits allocated}
        0028,0101 stored      us   {bits stored}
        0028,0102 highbit     us   {high bit}
        0028,0103 signed      us   {pixel representation}
        0028,1050 center      ds   {window center}
        0028,1051 width       ds   {window width}
        0028,1052 intercept   ds   {rescale intercept}
        0028,1053 slope       ds   {rescale slope}
    }

    # The same by tag (tag -> {key type}) and by key (key -> name).
    variable byTag {}
    variable names {}
    foreach {tag key type name} $wanted {
        dict set byTag $tag [list $key $type]
        dict set names $key $name
    }
    unset tag key type name

    # Longer values of these elements are taken for damage, and not read.
    variable maxValue 1024

    # Explicit VRs whose length is 32 bits after two reserved bytes; every
    # other known VR has a 16-bit length.
    variable longVRs {OB OD OF OL OV OW SQ SV UC UN UR UT UV}
    variable shortVRs {AE AS AT CS DA DS DT FD FL IS LO LT PN SH SL SS ST TM UI UL US}

    # Nesting of sequences beyond this is taken for a damaged file.
    variable maxDepth 32

    # Bytes read from the file at a time while walking the header.
    variable chunk 65536
}

# ---------------------------------------------------------------- errors

proc ::dicom::Fail {kind path message args} {
    return -code error -level 2 -errorcode [list DICOM $kind {*}$args] "$path: $message"
}

proc ::dicom::SyntaxName {uid} {
    variable syntaxes
    if {[dict exists $syntaxes $uid]} {
        return "the transfer syntax [lindex [dict get $syntaxes $uid] 0] ($uid)"
    }
    return "the unknown transfer syntax $uid"
}

# ---------------------------------------------------------------- reader
#
# The header is walked forward through a window of the file held in R(buf),
# R(base) being the file offset of its first byte. Every position and length
# is checked against the file size before use, so a damaged length can only
# end the walk with an error, never make it read or loop past the end.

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
    if {$i < 0 || $i + $n > [string length $R(buf)]} {
        seek $R(chan) $at
        set R(buf) [::read $R(chan) [expr {max($n, $chunk)}]]
        set R(base) $at
        set i 0
        if {[string length $R(buf)] < $n} {
            Fail TRUNCATED $R(path) "truncated: $what at byte $at needs $n bytes"
        }
    }
    return $i
}

proc ::dicom::Malformed {rv at message} {
    upvar 1 $rv R
    Fail MALFORMED $R(path) "malformed at byte $at: $message"
}

# Reads one element header at pos: sets tag (as gggg,eeee), group, vr (empty
# in implicit VR), len (-1 for an undefined length) and val (the offset of the
# value) in the caller.
proc ::dicom::Header {rv pos implicit} {
    upvar 1 $rv R tag tag group group vr vr len len val val
    variable longVRs
    variable shortVRs
    set i [Need R $pos 8 "an element"]
    binary scan $R(buf) @${i}susu group element
    set tag [format %04X,%04X $group $element]
    # Items and delimiters have no VR in any transfer syntax.
    if {$implicit || $group == 0xFFFE} {
        set vr {}
        binary scan $R(buf) @[expr {$i + 4}]iu len
        set val [expr {$pos + 8}]
    } else {
        binary scan $R(buf) @[expr {$i + 4}]a2 vr
        if {$vr in $shortVRs} {
            binary scan $R(buf) @[expr {$i + 6}]su len
            set val [expr {$pos + 8}]
        } elseif {$vr in $longVRs} {
            set i [Need R $pos 12 "an element"]
            binary scan $R(buf) @[expr {$i + 8}]iu len
            set val [expr {$pos + 12}]
        } else {
            Malformed R $pos "element ($tag) has an unknown value representation\
                \"[string map {\0 \\0} $vr]\""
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

# Skips a sequence of undefined length whose items start at pos; returns the
# position after its delimiter. Items of defined length are stepped over,
# those of undefined length walked for nested sequences.
proc ::dicom::SkipSequence {rv pos implicit depth} {
    upvar 1 $rv R
    variable maxDepth
    if {$depth > $maxDepth} {
        Malformed R $pos "sequences nested more than $maxDepth deep"
    }
    while 1 {
        Header R $pos 1
        switch -- $tag {
            FFFE,E0DD {
                return $val
            }
            FFFE,E000 {
                if {$len >= 0} {
                    set pos [expr {$val + $len}]
                } else {
                    set pos [Walk R $val $implicit $depth]
                }
            }
            default {
                Malformed R $pos "element ($tag) where a sequence item belongs"
            }
        }
    }
}

# Walks data elements from pos. At depth 0 it records the wanted values in
# R(values) and returns at the pixel data with R(pixels) set to {offset
# length}; deeper it walks one item of undefined length and returns the
# position after the item's delimiter.
proc ::dicom::Walk {rv pos implicit depth} {
    upvar 1 $rv R
    variable byTag
    while 1 {
        if {$depth == 0 && $pos >= $R(size)} {
            Fail NOPIXELS $R(path) "holds no pixel data (it is no image)"
        }
        set at $pos
        Header R $pos $implicit
        if {$group == 0xFFFE} {
            if {$tag eq "FFFE,E00D" && $depth > 0} {
                return $val
            }
            Malformed R $at "unexpected item or delimiter ($tag)"
        }
        if {$len < 0} {
            if {$tag eq "7FE0,0010" && $depth == 0} {
                # Fragments of compressed data, although the transfer
                # syntax says the samples are stored as they are.
                Malformed R $at "the pixel data is encapsulated in an\
                    uncompressed transfer syntax"
            }
            if {$implicit || $vr eq "SQ"} {
                set pos [SkipSequence R $val $implicit [expr {$depth + 1}]]
            } elseif {$vr eq "UN"} {
                # An undefined-length UN holds a sequence in implicit VR.
                set pos [SkipSequence R $val 1 [expr {$depth + 1}]]
            } else {
                Malformed R $at "element ($tag) of VR $vr has an undefined length"
            }
            continue
        }
        if {$depth == 0} {
            if {$tag eq "7FE0,0010"} {
                set R(pixels) [list $val $len]
                return $val
            }
            if {[dict exists $byTag $tag]} {
                lassign [dict get $byTag $tag] key type
                dict set R(values) $key [Decode R $val $len $type]
            }
        }
        set pos [expr {$val + $len}]
    }
}

# The value of a wanted element: a number (us), a list of numbers (ds, is),
# or a trimmed string; empty for an empty value, and {? text} for numbers
# that do not parse, so that a damaged value is not taken for an absent one.
proc ::dicom::Decode {rv at len type} {
    upvar 1 $rv R
    variable maxValue
    if {$len == 0} {
        return {}
    }
    if {$len > $maxValue} {
        return [list ? "($len bytes)"]
    }
    set i [Need R $at $len "a value"]
    set bytes [string range $R(buf) $i [expr {$i + $len - 1}]]
    switch -- $type {
        us {
            if {$len < 2} {
                return ?
            }
            binary scan $bytes su value
            return $value
        }
        text {
            return [string trim $bytes " \0"]
        }
        default {
            set numbers {}
            foreach word [split [string trim $bytes " \0"] \\] {
                set number [Number [string trim $word " \0"] $type]
                if {$number eq ""} {
                    return [list ? [string trim $bytes " \0"]]
                }
                lappend numbers $number
            }
            return $numbers
        }
    }
}

# A decimal string as a finite number (a double for ds, an integer for is),
# or empty when it is none: Tcl would also take hex, octal, Inf and NaN.
proc ::dicom::Number {word type} {
    if {$type eq "is"} {
        if {![regexp {^[+-]?[0-9]{1,10}$} $word]} {
            return {}
        }
        return [scan $word %d]
    }
    if {![regexp {^[+-]?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][+-]?[0-9]{1,3})?$} $word]} {
        return {}
    }
    if {[catch {expr {double($word)}} value] || abs($value) > 1e300} {
        return {}
    }
    return $value
}

# ---------------------------------------------------------------- probe

proc ::dicom::probe {path} {
    # A FIFO or a device could block the open or the read; only regular
    # files are looked at.
    if {![file isfile $path] || [catch {open $path rb} chan]} {
        return 0
    }
    try {
        set head [::read $chan 132]
    } on error {} {
        return 0
    } finally {
        close $chan
    }
    expr {[string length $head] == 132 && [string range $head 128 131] eq "DICM"}
}

# ---------------------------------------------------------------- read

proc ::dicom::read {path} {
    if {![file isfile $path]} {
        if {[file exists $path]} {
            Fail NOTDICOM $path "not a regular file"
        }
        Fail NOTDICOM $path "no such file"
    }
    if {[catch {open $path rb} chan]} {
        Fail NOTDICOM $path "cannot be opened: $chan"
    }
    try {
        set R(path) $path
        set R(chan) $chan
        set R(size) [file size $path]
        set R(buf) [::read $chan 132]
        set R(base) 0
        set R(values) {}
        if {[string length $R(buf)] < 132 || [string range $R(buf) 128 131] ne "DICM"} {
            Fail NOTDICOM $path "not a DICOM file (no \"DICM\" marker at byte 128)"
        }
        set syntax [Meta R]
        set implicit [expr {$syntax eq "1.2.840.10008.1.2"}]
        Walk R $R(pos) $implicit 0
        return [Slice R $syntax]
    } finally {
        close $chan
    }
}

# Reads the file meta information (group 2, always explicit VR little
# endian) after the marker; returns the transfer syntax UID once it is known
# to be one this reader opens, and leaves R(pos) after the group.
proc ::dicom::Meta {rv} {
    upvar 1 $rv R
    variable syntaxes
    set pos 132
    set syntax {}
    while {$pos + 2 <= $R(size)} {
        set i [Need R $pos 2 "an element"]
        binary scan $R(buf) @${i}su group
        if {$group != 2} {
            break
        }
        Header R $pos 0
        if {$len < 0} {
            Malformed R $pos "file meta element ($tag) has an undefined length"
        }
        if {$tag eq "0002,0010"} {
            set syntax [Decode R $val $len text]
        }
        set pos [expr {$val + $len}]
    }
    set R(pos) $pos
    if {$syntax eq ""} {
        Fail SYNTAX $R(path) "the file meta information names no transfer syntax" {}
    }
    if {![dict exists $syntaxes $syntax] || ![lindex [dict get $syntaxes $syntax] 1]} {
        Fail SYNTAX $R(path) "[SyntaxName $syntax] is not\
            supported: only uncompressed little-endian files (implicit or\
            explicit VR) can be opened" $syntax
    }
    return $syntax
}

# Checks the sample layout in R(values) and builds the slice dict.
proc ::dicom::Slice {rv syntax} {
    upvar 1 $rv R
    set path $R(path)
    set v $R(values)
    variable names
    foreach key {rows columns bits} {
        if {[Value $v $key {}] eq ""} {
            Fail LAYOUT $path "the header gives no [dict get $names $key]"
        }
    }
    set rows [Count $path $v rows {}]
    set columns [Count $path $v columns {}]
    set bits [Count $path $v bits {}]
    set samples [Count $path $v samples 1]
    set signed [expr {[Count $path $v signed 0] != 0}]
    set planar [Count $path $v planar 0]
    set frames [Count $path $v frames 1]
    set stored [Count $path $v stored $bits]
    set highbit [Count $path $v highbit [expr {$stored - 1}]]
    set photometric [Value $v photometric [expr {$samples == 3 ? "RGB" : "MONOCHROME2"}]]
    if {$rows < 1 || $columns < 1} {
        Fail LAYOUT $path "the picture has no pixels ($columns x $rows)"
    }

    # The layouts raw2image can be given: gray through a window, RGB bytes.
    if {$samples == 1} {
        if {$photometric ni {MONOCHROME1 MONOCHROME2}} {
            Fail LAYOUT $path "photometric interpretation $photometric is not\
                supported (only MONOCHROME1, MONOCHROME2 and RGB)"
        }
        if {$bits ni {8 16}} {
            Fail LAYOUT $path "$bits bits allocated per gray sample are not\
                supported (only 8 and 16)"
        }
    } elseif {$samples == 3} {
        if {$photometric ne "RGB"} {
            Fail LAYOUT $path "photometric interpretation $photometric is not\
                supported (only MONOCHROME1, MONOCHROME2 and RGB)"
        }
        if {$bits != 8} {
            Fail LAYOUT $path "$bits bits allocated per RGB sample are not\
                supported (only 8)"
        }
        if {$planar != 0} {
            Fail LAYOUT $path "RGB stored plane by plane (planar configuration\
                $planar) is not supported"
        }
    } else {
        Fail LAYOUT $path "$samples samples per pixel are not supported (only 1 and 3)"
    }
    if {$stored < 1 || $stored > $bits || $highbit != $stored - 1} {
        Fail LAYOUT $path "$stored bits stored with high bit $highbit in\
            $bits bits allocated are not supported"
    }
    if {$frames != 1} {
        Fail LAYOUT $path "holds $frames frames; only single-frame files can be opened"
    }

    # The rescale decides every value shown, so a damaged one is an error.
    set slope 1.0
    set intercept 0.0
    foreach key {slope intercept} {
        set name [dict get $names $key]
        set value [Value $v $key {}]
        if {$value eq ""} {
            continue
        }
        if {[lindex $value 0] eq "?"} {
            Fail LAYOUT $path "the $name \"[lindex $value 1]\" is not a number"
        }
        set value [lindex $value 0]
        if {$key eq "slope" && $value == 0} {
            Fail LAYOUT $path "the rescale slope is 0"
        }
        set $key [expr {double($value)}]
    }
    # The window only sets the first view: a damaged one is left out. It
    # needs both numbers and a positive width.
    set center [lindex [Value $v center {}] 0]
    set width [lindex [Value $v width {}] 0]
    if {$center in {"" ?} || $width in {"" ?} || $width <= 0} {
        set center {}
        set width {}
    }
    set instance [lindex [Value $v instance {}] 0]
    if {$instance eq "?"} {
        set instance {}
    }

    set length [expr {$rows * $columns * $samples * $bits / 8}]
    lassign $R(pixels) offset have
    if {$have < $length} {
        Fail TRUNCATED $path "truncated: the pixel data holds $have bytes,\
            a $columns x $rows picture needs $length"
    }
    dict create path $path rows $rows columns $columns samples $samples \
        bits $bits stored $stored signed $signed slope $slope intercept $intercept \
        center $center width $width \
        spacing [Numbers $v spacing 2] position [Numbers $v position 3] \
        orientation [Numbers $v orientation 6] \
        instance $instance series [Value $v series {}] \
        modality [Value $v modality {}] photometric $photometric \
        syntax $syntax offset $offset length $length frames $frames
}

# A wanted value, or the default when it is absent or empty.
proc ::dicom::Value {values key default} {
    if {[dict exists $values $key] && [dict get $values $key] ne ""} {
        return [dict get $values $key]
    }
    return $default
}

# A whole number of the layout: a damaged one is an error.
proc ::dicom::Count {path values key default} {
    set value [lindex [Value $values $key $default] 0]
    if {![string is entier -strict $value]} {
        variable names
        set name [dict get $names $key]
        Fail LAYOUT $path "the $name in the header is damaged (not a whole number)"
    }
    return $value
}

# A list of exactly n numbers (positive ones for the spacing), or empty.
proc ::dicom::Numbers {values key n} {
    set numbers [Value $values $key {}]
    if {[llength $numbers] != $n || "?" in $numbers} {
        return {}
    }
    if {$key eq "spacing" && ([lindex $numbers 0] <= 0 || [lindex $numbers 1] <= 0)} {
        return {}
    }
    return $numbers
}

# ---------------------------------------------------------------- series

# The slices of the one series in a folder, in order along the slice normal
# (the cross product of the orientation's row and column directions). When a
# slice lacks its position or orientation the order falls back to instance
# numbers, and without those to the file names. Files that are no DICOM
# (no marker) or DICOM without pixel data are passed over; any other file
# that cannot be read stops the whole series with its own message.
proc ::dicom::series {dir} {
    if {![file isdirectory $dir]} {
        Fail NOFILES $dir "not a folder"
    }
    set slices {}
    foreach path [lsort -dictionary [glob -nocomplain -directory $dir -types f *]] {
        if {![probe $path]} {
            continue
        }
        try {
            lappend slices [read $path]
        } trap {DICOM NOPIXELS} {} {
            continue
        }
    }
    if {![llength $slices]} {
        Fail NOFILES $dir "holds no DICOM image files"
    }
    set bySeries [dict create]
    foreach slice $slices {
        dict lappend bySeries [dict get $slice series] [file tail [dict get $slice path]]
    }
    if {[dict size $bySeries] > 1} {
        set parts {}
        dict for {uid files} $bySeries {
            set n [llength $files]
            lappend parts "[expr {$uid eq "" ? "(no series UID)" : $uid}]:\
                $n file[expr {$n == 1 ? "" : "s"}], first [lindex $files 0]"
        }
        Fail SERIES $dir "holds [dict size $bySeries] series; open one\
            file, or a folder with one series ([join $parts {; }])"
    }
    set first [lindex $slices 0]
    foreach slice [lrange $slices 1 end] {
        foreach key {rows columns samples bits photometric} {
            if {[dict get $slice $key] ne [dict get $first $key]} {
                Fail SERIES $dir "its slices differ in $key:\
                    [file tail [dict get $first path]] has [dict get $first $key],\
                    [file tail [dict get $slice path]] has [dict get $slice $key]"
            }
        }
    }
    return [Order $slices]
}

# Sorts the slices by the best key that all of them have.
proc ::dicom::Order {slices} {
    set normal [Normal [dict get [lindex $slices 0] orientation]]
    set byPosition [expr {$normal ne ""}]
    set byInstance 1
    foreach slice $slices {
        if {[dict get $slice position] eq "" || [dict get $slice orientation] eq ""} {
            set byPosition 0
        }
        if {[dict get $slice instance] eq ""} {
            set byInstance 0
        }
    }
    # Each slice gets a key {primary name}; names are unique in a folder and
    # break ties.
    set keyed {}
    foreach slice $slices {
        set name [file tail [dict get $slice path]]
        if {$byPosition} {
            lassign $normal nx ny nz
            lassign [dict get $slice position] x y z
            set primary [expr {$nx * $x + $ny * $y + $nz * $z}]
        } elseif {$byInstance} {
            set primary [dict get $slice instance]
        } else {
            set primary 0
        }
        lappend keyed [list $primary $name $slice]
    }
    set sorted [lsort -dictionary -index 1 $keyed]
    set sorted [lsort -real -index 0 $sorted]
    lmap item $sorted {lindex $item 2}
}

# The unit normal of an orientation (row and column direction cosines), or
# empty when they are missing or parallel.
proc ::dicom::Normal {orientation} {
    if {[llength $orientation] != 6} {
        return {}
    }
    lassign $orientation rx ry rz cx cy cz
    set nx [expr {$ry * $cz - $rz * $cy}]
    set ny [expr {$rz * $cx - $rx * $cz}]
    set nz [expr {$rx * $cy - $ry * $cx}]
    set n [expr {sqrt($nx * $nx + $ny * $ny + $nz * $nz)}]
    if {$n < 1e-6} {
        return {}
    }
    list [expr {$nx / $n}] [expr {$ny / $n}] [expr {$nz / $n}]
}

# ---------------------------------------------------------------- extract
#
# raw2image takes signed 16-bit gray or RGB bytes. Stored gray samples that
# already are valid signed 16-bit values are copied as they are, and the
# window is applied in stored units through a and b. The others are mapped
# exactly: 8-bit samples are widened, unsigned samples using the 16th bit
# are moved down by 32768, bits above the stored ones are cleared (and the
# sign carried up), and MONOCHROME1 is turned round by taking the complement
# (-1 - s), so that the viewer's window still brightens higher values.
#
# Tcl has no arithmetic on whole byte strings, so the mapping works on
# several 16-bit samples packed in one integer (four in 64 bits for an
# exclusive or, two in 32 bits where a subtraction must not borrow from the
# next sample): a quarter or half of the loop turns of one sample at a time.

proc ::dicom::extract {info outfile} {
    foreach key {path offset length samples bits stored signed photometric slope intercept} {
        set $key [dict get $info $key]
    }
    if {$samples == 3} {
        Copy $path $offset $length $outfile
        return [dict create pformat rgb a 1.0 b 0.0]
    }
    set invert [expr {$photometric eq "MONOCHROME1"}]
    set result [dict create pformat i16 a $slope b $intercept]
    if {$bits == 16 && $signed && $stored == 16 && !$invert} {
        Copy $path $offset $length $outfile
        return $result
    }
    set data [Samples $path $offset $length]
    if {$bits == 8} {
        set data [Widen $data]
    }
    if {!$invert && (($bits == 8 && !$signed && $stored == 8) || [Fits $data $signed $stored])} {
        Write $outfile $data
        return $result
    }

    # out = t - k, or -1 - (t - k) when inverted, where t is the stored
    # value and k the shift, so that slope * t + intercept = a * out + b.
    set k [expr {!$signed && $stored == 16 ? 32768 : 0}]
    if {$invert} {
        set a [expr {-$slope}]
        set b [expr {$intercept + $slope * ($k - 1)}]
    } else {
        set a $slope
        set b [expr {$intercept + $slope * $k}]
    }
    if {$stored == 16} {
        # Moving by 32768 and the complement are both an exclusive or of
        # the 16-bit pattern. The four-sample mask is made a signed 64-bit
        # number, so that Tcl stays in machine integers.
        set x [expr {($k ? 0x8000 : 0) ^ ($invert ? 0xFFFF : 0)}]
        set x4 [expr {$x * 0x0001000100010001}]
        if {$x4 >= 1 << 63} {
            set x4 [expr {$x4 - (1 << 64)}]
        }
        binary scan $data w* words
        set out [binary format w* [lmap w $words {expr {$w ^ $x4}}]]
        binary scan $data @[expr {[string length $data] / 8 * 8}]s* tail
        append out [binary format s* [lmap w $tail {expr {$w ^ $x}}]]
    } else {
        # Clear the bits above the stored ones; for signed samples carry
        # the sign up, ((v ^ s) | h) - s) ^ h per sample, where h (bit 15)
        # keeps the subtraction from borrowing across samples; then the
        # complement when inverted. binary format keeps the low bits.
        set mask [expr {(1 << $stored) - 1}]
        set sign [expr {$signed ? 1 << ($stored - 1) : 0}]
        set not [expr {$invert ? 0xFFFF : 0}]
        set high 0x8000
        foreach name {mask sign not high} {
            set ${name}2 [expr {[set $name] * 0x00010001}]
        }
        binary scan $data i* words
        set out [binary format i* [lmap w $words {
            expr {((((($w & $mask2) ^ $sign2) | $high2) - $sign2) ^ $high2) ^ $not2}
        }]]
        binary scan $data @[expr {[string length $data] / 4 * 4}]s* tail
        append out [binary format s* [lmap w $tail {
            expr {((((($w & $mask) ^ $sign) | $high) - $sign) ^ $high) ^ $not}
        }]]
    }
    Write $outfile $out
    dict create pformat i16 a [expr {double($a)}] b [expr {double($b)}]
}

# Whether every 16-bit word of data already is the stored sample as a
# signed 16-bit value: for unsigned samples, nothing above the stored bits
# (and below 32768); for signed ones, the sign carried up through the top
# bits. Read as UTF-16, each word is one character, and a regular expression
# looks for one out of range without making a list of the samples. That
# reading is in the host's byte order, so a big-endian host says no and
# takes the exact mapping.
proc ::dicom::Fits {data signed stored} {
    if {$::tcl_platform(byteOrder) ne "littleEndian"} {
        return 0
    }
    if {$signed} {
        set half [expr {1 << ($stored - 1)}]
        set bad [format {[\u%04x-\u%04x]} $half [expr {0xFFFF - $half}]]
    } else {
        set bad [format {[\u%04x-\uffff]} [expr {min(1 << $stored, 0x8000)}]]
    }
    expr {![regexp $bad [encoding convertfrom unicode $data]]}
}

# Bytes as unsigned 16-bit little-endian words. Each byte read as Latin-1
# is one character, which UTF-16 in the host's order writes as the byte
# and a zero on a little-endian host: the core does the loop.
proc ::dicom::Widen {bytes} {
    if {$::tcl_platform(byteOrder) eq "littleEndian"} {
        return [encoding convertto unicode [encoding convertfrom iso8859-1 $bytes]]
    }
    binary scan $bytes cu* values
    binary format s* $values
}

# The bytes of the first frame.
proc ::dicom::Samples {path offset length} {
    set chan [open $path rb]
    try {
        seek $chan $offset
        set data [::read $chan $length]
    } finally {
        close $chan
    }
    if {[string length $data] != $length} {
        Fail TRUNCATED $path "truncated: the pixel data at byte $offset needs\
            $length bytes, [string length $data] are left"
    }
    return $data
}

proc ::dicom::Copy {path offset length outfile} {
    set in [open $path rb]
    try {
        seek $in $offset
        set copied [Output $outfile [list chan copy $in] -size $length]
    } finally {
        close $in
    }
    if {$copied != $length} {
        file delete $outfile
        Fail TRUNCATED $path "truncated: the pixel data at byte $offset needs\
            $length bytes, $copied are left"
    }
}

proc ::dicom::Write {outfile data} {
    Output $outfile [list puts -nonewline] $data
}

# Runs the command with the channel of a new outfile inserted before args;
# a failed write leaves no partial file behind.
proc ::dicom::Output {outfile command args} {
    set out [open $outfile wb]
    try {
        set result [{*}$command $out {*}$args]
        close $out
    } on error {message options} {
        catch {close $out}
        file delete $outfile
        return -options $options $message
    }
    return $result
}
