# dicom/slice.tcl: opening a file, its meta information, and the slice dict
# of its first frame with the checks of its sample layout.

# ---------------------------------------------------------------- probe

proc ::dicom::probe {path} {
    # A FIFO or a device could block the open or the read; only regular
    # files are looked at.
    if {![file isfile $path] || [catch {open $path rb} chan]} {
        return 0
    }
    try {
        set head [::read $chan 256]
    } on error {} {
        return 0
    } finally {
        close $chan
    }
    if {[string range $head 128 131] eq "DICM"} {
        return 1
    }
    expr {[Bare $head] ne ""}
}

# A file without the preamble and marker starts with its first element.
# Returns how it is written, {syntax meta} (meta 1 when a meta group comes
# first), or {} when the bytes do not look like two sound elements of the
# groups a data set starts with. Raw pictures, whose first samples would
# have to spell such elements out, are told apart this way.
proc ::dicom::Bare {head} {
    variable shortVRs
    variable longVRs
    if {[string length $head] < 16} {
        return {}
    }
    foreach {order syntax} {
        little 1.2.840.10008.1.2.1
        little 1.2.840.10008.1.2
        big 1.2.840.10008.1.2.2
    } {
        set u16 [expr {$order eq "little" ? "su" : "Su"}]
        set u32 [expr {$order eq "little" ? "iu" : "Iu"}]
        set implicit [expr {$syntax eq "1.2.840.10008.1.2"}]
        set pos 0
        set tags {}
        foreach k {1 2} {
            if {$pos + 8 > [string length $head]} {
                break
            }
            binary scan $head @$pos$u16$u16 group element
            binary scan $head @[expr {$pos + 4}]a2 vr
            if {$implicit} {
                binary scan $head @[expr {$pos + 4}]$u32 len
                set val [expr {$pos + 8}]
            } elseif {$vr in $shortVRs} {
                binary scan $head @[expr {$pos + 6}]$u16 len
                set val [expr {$pos + 8}]
            } elseif {$vr in $longVRs} {
                binary scan $head @[expr {$pos + 8}]$u32 len
                set val [expr {$pos + 12}]
            } else {
                break
            }
            if {$len > 1024} {
                break
            }
            lappend tags [expr {($group << 16) | $element}]
            set pos [expr {$val + $len}]
        }
        if {[llength $tags] != 2} {
            continue
        }
        lassign $tags first second
        set firstGroup [expr {$first >> 16}]
        if {$firstGroup ni {2 8} || $second <= $first || ($second >> 16) > 0x28} {
            continue
        }
        if {$firstGroup == 2} {
            # The meta group is always explicit VR little endian.
            if {$order eq "little" && !$implicit} {
                return [list {} 1]
            }
            continue
        }
        return [list $syntax 0]
    }
    return {}
}

# ---------------------------------------------------------------- header, read

proc ::dicom::header {path} {
    if {![file isfile $path]} {
        if {[file exists $path]} {
            Fail NOTDICOM $path "not a regular file"
        }
        if {![catch {file type $path} type] && $type eq "link"} {
            Fail NOTDICOM $path "a link that leads nowhere"
        }
        Fail NOTDICOM $path "no such file"
    }
    if {[catch {open $path rb} chan options]} {
        set code [dict get $options -errorcode]
        if {[lindex $code 0] eq "POSIX" && [lindex $code 1] eq "EACCES"} {
            Fail UNREADABLE $path "permission denied"
        }
        Fail UNREADABLE $path "cannot be opened: $chan"
    }
    try {
        set R(path) $path
        set R(chan) $chan
        set R(size) [file size $path]
        set R(buf) [::read $chan 256]
        set R(base) 0
        set R(stream) 0
        set R(count) 0
        set R(u16) su
        set R(u32) iu
        if {[string range $R(buf) 128 131] eq "DICM"} {
            set syntax [Meta R 132]
        } else {
            set bare [Bare $R(buf)]
            if {$bare eq ""} {
                Fail NOTDICOM $path "not a DICOM file (no \"DICM\" marker at byte 128,\
                    nor a data set from its first byte)"
            }
            lassign $bare syntax meta
            set R(pos) 0
            if {$meta} {
                set syntax [Meta R 0]
            }
        }
        set way [SyntaxWay $syntax]
        if {$way in {"" none}} {
            Fail SYNTAX $path "[SyntaxName $syntax] is not supported" $syntax
        }
        set implicit [expr {$syntax eq "1.2.840.10008.1.2"}]
        if {$way eq "swapped"} {
            set R(u16) Su
            set R(u32) Iu
        } elseif {$way eq "deflated"} {
            Inflate R
        }
        set R(values) [lindex [Walk R $R(pos) $implicit 0 -1 1] 1]
        return [Slice R $syntax $way]
    } finally {
        close $chan
    }
}

# The rest of the file after R(pos) is a deflated data set: the channel
# inflates it from there on, and positions count its inflated bytes.
proc ::dicom::Inflate {rv} {
    upvar 1 $rv R
    variable maxHeaderBytes
    seek $R(chan) $R(pos)
    zlib push inflate $R(chan)
    set R(stream) 1
    set R(buf) {}
    set R(base) $R(pos)
    # No end is known before it is read; the header's limit bounds the walk.
    set R(size) [expr {$R(pos) + 2 * $maxHeaderBytes}]
}

proc ::dicom::read {path} {
    set info [header $path]
    set decode [dict get $info decode]
    if {$decode ne ""} {
        if {[decoder] eq ""} {
            Fail DECODER $path [DecoderMissing [dict get $info syntax]] [dict get $info syntax]
        }
        Fail SYNTAX $path "[SyntaxName [dict get $info syntax]] is not opened\
            here: its samples need decoding with gdcmconv" [dict get $info syntax]
    }
    if {[dict get $info frames] != 1} {
        Fail LAYOUT $path "holds [dict get $info frames] frames; only single-frame\
            files can be opened here"
    }
    return $info
}

# Reads the file meta information (group 2, always explicit VR little
# endian) from pos; returns the transfer syntax UID and leaves R(pos) after
# the group.
proc ::dicom::Meta {rv pos} {
    upvar 1 $rv R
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
            set syntax [Decode R $val $len text syntax]
        }
        set pos [expr {$val + $len}]
    }
    set R(pos) $pos
    if {$syntax eq ""} {
        Fail SYNTAX $R(path) "the file meta information names no transfer syntax" {}
    }
    return $syntax
}

# ---------------------------------------------------------------- the slice

# Checks the sample layout in R(values) and builds the slice dict of the
# first frame.
proc ::dicom::Slice {rv syntax way} {
    upvar 1 $rv R
    set path $R(path)
    set v $R(values)
    variable names
    foreach key {rows columns bits} {
        if {[Value $v $key {}] eq ""} {
            Fail LAYOUT $path "the header gives no [dict get $names $key]"
        }
    }
    set rows [Value $v rows {}]
    set columns [Value $v columns {}]
    set bits [Value $v bits {}]
    set samples [Value $v samples 1]
    set signed [Value $v signed 0]
    set planar [Value $v planar 0]
    set frames [One $path $v frames 1]
    set stored [Value $v stored $bits]
    set highbit [Value $v highbit [expr {$stored - 1}]]
    set photometric [Value $v photometric [expr {$samples == 3 ? "RGB" : "MONOCHROME2"}]]
    set decode [expr {$way eq "native" ? "" : [lindex [dict get $::dicom::syntaxes $syntax] 0]}]
    if {$rows < 1 || $columns < 1} {
        Fail LAYOUT $path "the picture has no pixels ($columns x $rows)"
    }
    if {$frames < 1} {
        Fail VALUE $path "[dict get $names frames] is $frames: a picture has at least one frame" frames
    }
    if {$signed ni {0 1}} {
        Fail VALUE $path "[dict get $names signed] is $signed: only 0 (unsigned) and 1\
            (signed) are defined" signed
    }
    if {$planar ni {0 1}} {
        Fail VALUE $path "[dict get $names planar] is $planar: only 0 (pixel by pixel)\
            and 1 (plane by plane) are defined" planar
    }
    # The layouts extract can write: gray through a window, colour as RGB
    # bytes. A file that gdcmconv decodes is checked again as decoded, since
    # the decoder may change its colour model.
    if {$samples == 1} {
        if {$photometric ni {MONOCHROME1 MONOCHROME2}} {
            Fail LAYOUT $path "photometric interpretation $photometric is not\
                supported for one sample a pixel (only MONOCHROME1 and MONOCHROME2)"
        }
        if {$bits ni {8 16}} {
            Fail LAYOUT $path "$bits bits allocated per gray sample are not\
                supported (only 8 and 16)"
        }
    } elseif {$samples == 3} {
        if {$bits != 8} {
            Fail LAYOUT $path "$bits bits allocated per colour sample are not\
                supported (only 8)"
        }
        if {$decode eq ""} {
            if {$photometric ni {RGB YBR_FULL YBR_FULL_422}} {
                Fail LAYOUT $path "photometric interpretation $photometric is not\
                    supported for three samples a pixel (only RGB, YBR_FULL and YBR_FULL_422)"
            }
            if {$photometric eq "YBR_FULL_422" && $planar != 0} {
                Fail LAYOUT $path "YBR_FULL_422 stored plane by plane (planar\
                    configuration 1) is not defined"
            }
            if {$photometric eq "YBR_FULL_422" && $columns % 2} {
                Fail LAYOUT $path "YBR_FULL_422 needs an even number of columns, not $columns"
            }
        }
    } else {
        Fail LAYOUT $path "$samples samples per pixel are not supported (only 1 and 3)"
    }
    if {$stored < 1 || $stored > $bits || $highbit != $stored - 1} {
        Fail LAYOUT $path "$stored bits stored with high bit $highbit in\
            $bits bits allocated are not supported"
    }

    # The rescale decides every value shown.
    set slope [expr {double([First $v slope 1.0])}]
    set intercept [expr {double([First $v intercept 0.0])}]
    if {$slope == 0} {
        Fail VALUE $path "[dict get $names slope] is 0" slope
    }
    set warnings {}
    lassign [Window $v] center width warning
    if {$warning ne ""} {
        lappend warnings $warning
    }

    set length [FrameBytes $rows $columns $samples $bits $photometric]
    lassign $R(pixels) offset have
    if {$decode eq ""} {
        if {$have < 0} {
            Malformed R $offset "the pixel data is encapsulated in an\
                uncompressed transfer syntax"
        }
        if {$have < $length * $frames} {
            set picture [expr {$frames == 1 ? "a $columns x $rows picture needs" :
                "$frames frames of $columns x $rows need"}]
            Fail TRUNCATED $path "truncated: the pixel data holds $have bytes,\
                $picture [expr {$length * $frames}]"
        }
    }
    if {$way eq "lossy"} {
        lappend warnings "stored with lossy compression ($decode): its values\
            are near the scanner's, not equal to them"
    } elseif {[Value $v lossy {}] eq "01"} {
        lappend warnings "compressed with loss before it was stored (Lossy Image\
            Compression 01): its values are near the scanner's, not equal to them"
    }
    set text {}
    foreach key {patient patientId birthDate sex studyDate studyTime studyText studyId
            accession description lossy} {
        if {[dict exists $v $key]} {
            dict set text $key [dict get $v $key]
        }
    }
    set info [dict create path $path rows $rows columns $columns samples $samples \
        bits $bits stored $stored signed $signed slope $slope intercept $intercept \
        center $center width $width \
        spacing [Spacing $path $v spacing] position [Exactly $path $v position 3] \
        orientation [Exactly $path $v orientation 6] \
        instance [First $v instance {}] series [Value $v series {}] \
        modality [Value $v modality {}] photometric $photometric \
        syntax $syntax offset $offset length $length frames $frames \
        frame 0 source $path decode $decode planar $planar \
        sop [Value $v sop {}] study [Value $v study {}] \
        description [Value $v description {}] number [First $v number {}] \
        thickness [First $v thickness {}] between [First $v between {}] \
        differ {} warnings $warnings text $text charset [Value $v charset {}]]
    CheckOrientation $path $info
    # The functional groups stay with the dict until frames reads them.
    dict set info groups [list [Value $v shared {}] [Value $v perFrame {}]]
    return $info
}

# Bytes of one frame's samples.
proc ::dicom::FrameBytes {rows columns samples bits photometric} {
    if {$photometric eq "YBR_FULL_422"} {
        # Two luminance samples share one pair of colour samples.
        return [expr {$rows * $columns * 2 * $bits / 8}]
    }
    expr {$rows * $columns * $samples * $bits / 8}
}

# A value read, or the default when it is absent or empty.
proc ::dicom::Value {values key default} {
    if {[dict exists $values $key] && [dict get $values $key] ne ""} {
        return [dict get $values $key]
    }
    return $default
}

# The first of a decimal element's values, where one is needed.
proc ::dicom::First {values key default} {
    lindex [Value $values $key [list $default]] 0
}

# An element that must hold one value.
proc ::dicom::One {path values key default} {
    variable names
    set value [Value $values $key [list $default]]
    if {[llength $value] != 1} {
        Fail VALUE $path "[dict get $names $key] \"[join $value \\]\" holds\
            [llength $value] values, one is needed" $key
    }
    lindex $value 0
}

# An element of exactly n values, or empty when absent.
proc ::dicom::Exactly {path values key n} {
    variable names
    set numbers [Value $values $key {}]
    if {$numbers ne "" && [llength $numbers] != $n} {
        Fail VALUE $path "[dict get $names $key] \"[join $numbers \\]\" holds\
            [llength $numbers] values, $n are needed" $key
    }
    return $numbers
}

# The pixel spacing: two positive numbers, or a refusal; empty when absent.
proc ::dicom::Spacing {path values key} {
    variable names
    set spacing [Exactly $path $values $key 2]
    foreach number $spacing {
        if {$number <= 0} {
            Fail VALUE $path "[dict get $names $key] \"[join $spacing \\]\" is not\
                positive" $key
        }
    }
    return $spacing
}

# An orientation's two directions must not be parallel, or no slice normal
# exists; the order of a series depends on it.
proc ::dicom::CheckOrientation {path info} {
    variable names
    set orientation [dict get $info orientation]
    if {$orientation ne "" && [Normal $orientation] eq ""} {
        Fail VALUE $path "[dict get $names orientation] \"[join $orientation \\]\"\
            gives no slice normal (its directions are parallel or zero)" orientation
    }
}

# The first window of the file: {center width warning}. The window only
# sets the first view, so a width that is no positive number leaves it out,
# with a warning.
proc ::dicom::Window {values} {
    variable names
    set center [First $values center {}]
    set width [First $values width {}]
    if {$center eq "" && $width eq ""} {
        return {{} {} {}}
    }
    if {$center eq "" || $width eq ""} {
        set missing [expr {$center eq "" ? "center" : "width"}]
        return [list {} {} "the file's window is left out: it has no\
            [dict get $names $missing]"]
    }
    if {$width <= 0} {
        return [list {} {} "the file's window is left out: its width $width is not positive"]
    }
    list $center $width {}
}
