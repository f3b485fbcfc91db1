# dicom/decode.tcl: compressed, deflated and big-endian pixel data through
# GDCM's gdcmconv --raw, which writes the file again as explicit VR little
# endian with the samples as they are. The decoded file is made in the
# caller's private folder; its header is read again, since the decoder may
# change how the samples are laid out (colour models, planes).

namespace eval ::dicom {
    # Decodes under way with -command: token -> dict of pipe (gdcmconv's
    # channel, {} when nothing needs decoding), out (the file it writes),
    # output, start (milliseconds) and timer (the after id of the next
    # progress call, or of the call that reports frames needing no
    # decoding). An entry lives only until the command is called or the
    # decode is cancelled.
    variable pending {}
    variable tokens 0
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
    variable pending
    variable tokens
    if {[dict get $info decode] eq ""} {
        set frames [frames [header $source]]
        if {$command eq ""} {
            return $frames
        }
        set token decode[incr tokens]
        dict set pending $token [dict create pipe {} out {} output {} start [clock milliseconds] \
            timer [after idle [list ::dicom::DecodeDone $token $command ok $frames]]]
        return $token
    }
    set gdcmconv [decoder]
    if {$gdcmconv eq ""} {
        Fail DECODER $source [DecoderMissing $syntax] $syntax
    }
    lassign [NewFile $dir decoded dcm] out chan
    close $chan
    # The file names follow options, so a name that starts with a dash is
    # no option.
    set argv [Bound [list $gdcmconv --raw -i $source -o $out]]
    if {$command eq ""} {
        set status [catch {exec {*}$argv 2>@1} output]
        return [Decoded $info $out [expr {$status ? $output : ""}] $status]
    }
    set pipe [open |[concat $argv [list 2>@1]] r]
    fconfigure $pipe -blocking 0
    set token decode[incr tokens]
    dict set pending $token [dict create pipe $pipe out $out output {} start [clock milliseconds] \
        timer [after 1000 [list ::dicom::DecodeTick $token $command]]]
    fileevent $pipe readable [list ::dicom::DecodeEvent $token $info $command]
    return $token
}

# A command that ends with the process that starts it, even one killed with
# no time to stop it: Linux's parent-death signal, set by util-linux's
# setpriv before the command runs. Without setpriv it runs as it is.
proc ::dicom::Bound {argv} {
    set setpriv [auto_execok setpriv]
    if {$setpriv eq ""} {
        return $argv
    }
    list {*}$setpriv --pdeathsig KILL -- {*}$argv
}

# Stops a decode that decode -command started: gdcmconv is ended and its
# file removed, and the command is not called. 1 when the decode was still
# under way, 0 when it had ended (or never was).
proc ::dicom::cancel {token} {
    variable pending
    if {![dict exists $pending $token]} {
        return 0
    }
    set entry [dict get $pending $token]
    dict unset pending $token
    after cancel [dict get $entry timer]
    set pipe [dict get $entry pipe]
    if {$pipe ne ""} {
        fileevent $pipe readable {}
        # gdcmconv by its own process id; the close then waits for it to
        # end, so that no process is left behind.
        foreach id [pid $pipe] {
            catch {exec kill -TERM $id}
        }
        fconfigure $pipe -blocking 1
        catch {close $pipe}
        file delete [dict get $entry out]
    }
    return 1
}

proc ::dicom::DecodeDone {token command args} {
    variable pending
    dict unset pending $token
    uplevel #0 [list {*}$command {*}$args]
}

proc ::dicom::DecodeTick {token command} {
    variable pending
    if {![dict exists $pending $token]} {
        return
    }
    set start [dict get $pending $token start]
    dict set pending $token timer [after 1000 [list ::dicom::DecodeTick $token $command]]
    uplevel #0 [list {*}$command progress [expr {([clock milliseconds] - $start) / 1000}]]
}

proc ::dicom::DecodeEvent {token info command} {
    variable pending
    set pipe [dict get $pending $token pipe]
    set more [::read $pipe]
    dict set pending $token output [dict get $pending $token output]$more
    if {![eof $pipe]} {
        return
    }
    set entry [dict get $pending $token]
    dict unset pending $token
    after cancel [dict get $entry timer]
    set output [dict get $entry output]
    fconfigure $pipe -blocking 1
    set status [catch {close $pipe} message]
    if {$status && $output eq ""} {
        set output $message
    }
    if {[catch {Decoded $info [dict get $entry out] $output $status} result]} {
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

# Refuses a slice whose samples need gdcmconv when none is on PATH, with
# the message that names the syntax and the package; before any work, so
# that nothing is opened halfway.
proc ::dicom::needDecoder {info} {
    if {[dict get $info decode] ne "" && [decoder] eq ""} {
        Fail DECODER [dict get $info source] [DecoderMissing [dict get $info syntax]] \
            [dict get $info syntax]
    }
}
