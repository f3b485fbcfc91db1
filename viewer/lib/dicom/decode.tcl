# dicom/decode.tcl: compressed, deflated and big-endian pixel data through
# GDCM's gdcmconv --raw, which writes the file again as explicit VR little
# endian with the samples as they are. The decoded file is made in the
# caller's private folder; its header is read again, since the decoder may
# change how the samples are laid out (colour models, planes).

namespace eval ::dicom {
    # Decodes under way with -command: channel -> dict of output, start
    # (milliseconds) and timer. An entry lives only while gdcmconv runs.
    variable pending {}
}

# gdcmconv as found on PATH now (not remembered, so that a change of PATH
# counts), or {}.
proc ::dicom::decoder {} {
    if {![info exists ::env(PATH)]} {
        return {}
    }
    foreach dir [split $::env(PATH) :] {
        if {$dir eq ""} {
            continue
        }
        set path [file join $dir gdcmconv]
        if {[file isfile $path] && [file executable $path]} {
            return $path
        }
    }
    return {}
}

proc ::dicom::DecoderMissing {syntax} {
    variable decoderPackage
    return "[SyntaxName $syntax] is decoded with gdcmconv, which is not on\
        PATH: install the Debian package $decoderPackage"
}

proc ::dicom::decode {info dir args} {
    set command {}
    foreach {option value} $args {
        switch -- $option {
            -command { set command $value }
            default { error "unknown option \"$option\": use -command" }
        }
    }
    set source [dict get $info source]
    set syntax [dict get $info syntax]
    if {[dict get $info decode] eq ""} {
        set frames [frames [header $source]]
        if {$command ne ""} {
            after idle [list {*}$command ok $frames]
            return
        }
        return $frames
    }
    set gdcmconv [decoder]
    if {$gdcmconv eq ""} {
        Fail DECODER $source [DecoderMissing $syntax] $syntax
    }
    lassign [NewFile $dir decoded dcm] out chan
    close $chan
    # The file names follow options, so a name that starts with a dash is
    # no option.
    set argv [list $gdcmconv --raw -i $source -o $out]
    if {$command eq ""} {
        set status [catch {exec {*}$argv 2>@1} output]
        return [Decoded $info $out [expr {$status ? $output : ""}] $status]
    }
    variable pending
    set pipe [open |[concat $argv [list 2>@1]] r]
    fconfigure $pipe -blocking 0
    dict set pending $pipe [dict create output {} start [clock milliseconds] \
        timer [after 1000 [list ::dicom::DecodeTick $pipe $command]]]
    fileevent $pipe readable [list ::dicom::DecodeEvent $pipe $info $out $command]
    return
}

proc ::dicom::DecodeTick {pipe command} {
    variable pending
    if {![dict exists $pending $pipe]} {
        return
    }
    set start [dict get $pending $pipe start]
    dict set pending $pipe timer [after 1000 [list ::dicom::DecodeTick $pipe $command]]
    uplevel #0 [list {*}$command progress [expr {([clock milliseconds] - $start) / 1000}]]
}

proc ::dicom::DecodeEvent {pipe info out command} {
    variable pending
    set more [::read $pipe]
    dict set pending $pipe output [dict get $pending $pipe output]$more
    if {![eof $pipe]} {
        return
    }
    after cancel [dict get $pending $pipe timer]
    set output [dict get $pending $pipe output]
    dict unset pending $pipe
    fconfigure $pipe -blocking 1
    set status [catch {close $pipe} message]
    if {$status && $output eq ""} {
        set output $message
    }
    if {[catch {Decoded $info $out $output $status} result]} {
        uplevel #0 [list {*}$command error $result]
    } else {
        uplevel #0 [list {*}$command ok $result]
    }
}

# The frames of the decoded file out, checked against the file as it came.
proc ::dicom::Decoded {info out output failed} {
    set source [dict get $info source]
    set syntax [dict get $info syntax]
    if {$failed || ![file isfile $out] || [file size $out] == 0} {
        file delete $out
        set line [lindex [split [string trim $output] \n] 0]
        Fail DECODER $source "gdcmconv could not decode [SyntaxName $syntax]:\
            [expr {$line eq "" ? "it wrote nothing" : $line}]" $syntax
    }
    try {
        set decoded [header $out]
        if {[dict get $decoded decode] ne ""} {
            Fail DECODER $source "gdcmconv left [SyntaxName $syntax] as\
                [SyntaxName [dict get $decoded syntax]]" $syntax
        }
        foreach key {rows columns frames} {
            if {[dict get $decoded $key] != [dict get $info $key]} {
                Fail DECODER $source "gdcmconv decoded [dict get $decoded $key] $key,\
                    the file says [dict get $info $key]" $syntax
            }
        }
        set frames [frames $decoded]
    } on error {message options} {
        file delete $out
        if {[lindex [dict get $options -errorcode] 0] eq "DICOM" && [string first $out $message] == 0} {
            # The decoded file's messages name the file as it came.
            set message $source[string range $message [string length $out] end]
        }
        return -options $options $message
    }
    # The samples are read from the decoded file; all else is the file's as
    # it came.
    set warnings [dict get $info warnings]
    lmap frame $frames {
        dict set frame source $source
        dict set frame syntax $syntax
        dict set frame warnings [lsort -unique [concat $warnings [dict get $frame warnings]]]
        set frame
    }
}
