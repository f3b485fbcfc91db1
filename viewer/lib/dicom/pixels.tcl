# dicom/pixels.tcl: a frame's samples as the raw file raw2image reads.
#
# raw2image takes signed 16-bit gray or RGB bytes. Stored gray samples that
# already are valid signed 16-bit values are copied as they are, and the
# window is applied in stored units through a and b. The others are mapped
# exactly: 8-bit samples are widened, unsigned samples using the 16th bit
# are moved down by 32768, bits above the stored ones are cleared (and the
# sign carried up), and the samples are turned round by taking the
# complement (-1 - s) where the picture must show high modality values dark
# for the viewer's window to be right: MONOCHROME1 with a positive slope, and
# MONOCHROME2 with a negative one.
#
# The samples go through in chunks, so that memory stays a constant whatever
# the picture's size. Tcl has no arithmetic on whole byte strings, so the
# mapping works on several 16-bit samples packed in one integer (four in 64
# bits for an exclusive or, two in 32 bits where a subtraction must not
# borrow from the next sample): a quarter or half of the loop turns of one
# sample at a time.

proc ::dicom::extract {info outfile} {
    NeedsNoDecoding $info
    EmitInto $info [open $outfile wb] $outfile
}

proc ::dicom::extractSlice {info dir} {
    if {[dict get $info decode] ne ""} {
        set frame [dict get $info frame]
        set decoded [decode $info $dir]
        try {
            return [extractSlice [lindex $decoded $frame] $dir]
        } finally {
            file delete [dict get [lindex $decoded 0] path]
        }
    }
    lassign [NewFile $dir slice raw] path out
    set result [EmitInto $info $out $path]
    dict set result path $path
    return $result
}

# Writes the frame's samples to the channel out on the file at path and
# closes it; a failure leaves no file behind.
proc ::dicom::EmitInto {info out path} {
    try {
        set result [Emit $info $out]
        close $out
    } on error {message options} {
        catch {close $out}
        file delete $path
        return -options $options $message
    }
    return $result
}

proc ::dicom::NeedsNoDecoding {info} {
    if {[dict get $info decode] ne ""} {
        Fail SYNTAX [dict get $info source] "[SyntaxName [dict get $info syntax]]\
            must be decoded first (dicom::decode)" [dict get $info syntax]
    }
}

# A new file in dir, made by this call and no other: {path channel}. The
# name is new; an existing one, whatever made it, is never opened.
proc ::dicom::NewFile {dir stem extension} {
    for {set try 0} {$try < 100} {incr try} {
        set path [file join $dir $stem-[pid]-[clock microseconds]-$try.$extension]
        if {![catch {open $path {WRONLY CREAT EXCL BINARY} 0600} chan options]} {
            return [list $path $chan]
        }
        if {[lindex [dict get $options -errorcode] 1] ne "EEXIST"} {
            error "cannot make a file in $dir: $chan"
        }
    }
    error "cannot make a file in $dir: every name tried exists"
}

# Writes the frame's samples to the channel out; returns {pformat a b}.
proc ::dicom::Emit {info out} {
    foreach key {path offset length samples bits stored signed photometric slope intercept} {
        set $key [dict get $info $key]
    }
    set in [open $path rb]
    try {
        if {$samples == 3} {
            Colour $info $in $out
            return [dict create pformat rgb a 1.0 b 0.0]
        }
        return [Gray $info $in $out]
    } finally {
        close $in
    }
}

proc ::dicom::Gray {info in out} {
    foreach key {path offset length bits stored signed photometric slope intercept} {
        set $key [dict get $info $key]
    }
    set invert [expr {($photometric eq "MONOCHROME1") != ($slope < 0)}]
    set copied [expr {!$invert && $bits == 16 && $stored == 16 &&
        ($signed || [AllFit $in $path $offset $length])}]
    # out = t - k, or -1 - (t - k) when inverted, where t is the stored
    # value and k the shift, so that slope * t + intercept = a * out + b.
    set k [expr {!$copied && !$signed && $stored == 16 ? 32768 : 0}]
    if {$invert} {
        set a [expr {-$slope}]
        set b [expr {$intercept + $slope * ($k - 1)}]
    } else {
        set a $slope
        set b [expr {$intercept + $slope * $k}]
    }
    set result [dict create pformat i16 a [expr {double($a)}] b [expr {double($b)}]]
    if {$copied} {
        Copy $in $path $offset $length $out
        return $result
    }
    set map [Mapping $stored $signed $k $invert]
    seek $in $offset
    for {set done 0} {$done < $length} {incr done $n} {
        set data [Chunk $in $path $offset $length $done]
        set n [string length $data]
        if {$bits == 8} {
            set data [Widen $data]
        }
        # A chunk whose samples are what the mapping would give is written
        # as it is (never when the mapping moves or turns the samples).
        if {$k == 0 && !$invert && (($bits == 8 && !$signed && $stored == 8) || [Fits $data $signed $stored])} {
            puts -nonewline $out $data
        } else {
            puts -nonewline $out [MapSamples $data $map]
        }
    }
    return $result
}

# Whether every stored unsigned 16-bit sample is below 32768, so that the
# samples can be copied as signed ones.
proc ::dicom::AllFit {in path offset length} {
    seek $in $offset
    for {set done 0} {$done < $length} {incr done $n} {
        set data [Chunk $in $path $offset $length $done]
        set n [string length $data]
        if {![Fits $data 0 16]} {
            return 0
        }
    }
    return 1
}

# The next chunk of the length bytes of pixel data at offset, done of them
# read so far: sampleChunk bytes at most, and refused when the file ends.
proc ::dicom::Chunk {in path offset length done} {
    set n [expr {min($::dicom::sampleChunk, $length - $done)}]
    set data [::read $in $n]
    if {[string length $data] != $n} {
        Short $path $offset $length [expr {$done + [string length $data]}]
    }
    return $data
}

proc ::dicom::Short {path offset length have} {
    Fail TRUNCATED $path "truncated: the pixel data at byte $offset needs\
        $length bytes, $have are left"
}

# The constants of the mapping of one layout: {how ...}.
proc ::dicom::Mapping {stored signed k invert} {
    if {$stored == 16} {
        # Moving by 32768 and the complement are both an exclusive or of
        # the 16-bit pattern. The four-sample mask is made a signed 64-bit
        # number, so that Tcl stays in machine integers.
        set x [expr {($k ? 0x8000 : 0) ^ ($invert ? 0xFFFF : 0)}]
        set x4 [expr {$x * 0x0001000100010001}]
        if {$x4 >= 1 << 63} {
            set x4 [expr {$x4 - (1 << 64)}]
        }
        return [list xor $x $x4]
    }
    set mask [expr {(1 << $stored) - 1}]
    set sign [expr {$signed ? 1 << ($stored - 1) : 0}]
    set not [expr {$invert ? 0xFFFF : 0}]
    set high 0x8000
    set pairs {}
    foreach value [list $mask $sign $not $high] {
        lappend pairs [expr {$value * 0x00010001}]
    }
    list bits $mask $sign $not $high {*}$pairs
}

# 16-bit samples mapped.
proc ::dicom::MapSamples {data map} {
    if {[lindex $map 0] eq "xor"} {
        lassign $map - x x4
        binary scan $data w* words
        set out [binary format w* [lmap w $words {expr {$w ^ $x4}}]]
        binary scan $data @[expr {[string length $data] / 8 * 8}]s* tail
        append out [binary format s* [lmap w $tail {expr {$w ^ $x}}]]
        return $out
    }
    # Clear the bits above the stored ones; for signed samples carry the
    # sign up, ((v ^ s) | h) - s) ^ h per sample, where h (bit 15) keeps the
    # subtraction from borrowing across samples; then the complement when
    # inverted. binary format keeps the low bits.
    lassign $map - mask sign not high mask2 sign2 not2 high2
    binary scan $data i* words
    set out [binary format i* [lmap w $words {
        expr {((((($w & $mask2) ^ $sign2) | $high2) - $sign2) ^ $high2) ^ $not2}
    }]]
    binary scan $data @[expr {[string length $data] / 4 * 4}]s* tail
    append out [binary format s* [lmap w $tail {
        expr {((((($w & $mask) ^ $sign) | $high) - $sign) ^ $high) ^ $not}
    }]]
    return $out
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

proc ::dicom::Copy {in path offset length out} {
    seek $in $offset
    set copied [chan copy $in $out -size $length]
    if {$copied != $length} {
        Short $path $offset $length $copied
    }
}
