# dicom/text.tcl: messages, and the one parser of DICOM's decimal strings.

namespace eval ::dicom {
    # Control characters (C0, DEL and C1) and their escapes: a file's bytes
    # must never reach a terminal as they are.
    variable controlMap {}
    for {set c 0} {$c < 0xA0} {incr c} {
        if {$c < 0x20 || $c >= 0x7F} {
            lappend controlMap [format %c $c] [format {\x%02X} $c]
        }
    }
    unset c
}

proc ::dicom::printable {text} {
    variable controlMap
    string map $controlMap $text
}

# Raises a DICOM error of the given kind: "path: message", escaped as a whole,
# so that neither a name nor a value can bring a control character or a
# second line along.
proc ::dicom::Fail {kind path message args} {
    return -code error -level 2 -errorcode [list DICOM $kind {*}$args] \
        [printable "$path: $message"]
}

proc ::dicom::SyntaxName {uid} {
    variable syntaxes
    if {[dict exists $syntaxes $uid]} {
        return "the transfer syntax [lindex [dict get $syntaxes $uid] 0] ($uid)"
    }
    return "the unknown transfer syntax $uid"
}

# How the reader takes a transfer syntax (see the table), {} when unknown.
proc ::dicom::SyntaxWay {uid} {
    variable syntaxes
    if {[dict exists $syntaxes $uid]} {
        return [lindex [dict get $syntaxes $uid] 1]
    }
    return {}
}

# ---------------------------------------------------------------- numbers
#
# DS and IS values are decimal: leading zeros, a sign, an exponent (DS) and
# padding spaces are allowed. Tcl's own number syntax reads a leading zero
# as octal and takes hex, Inf and NaN too, so no file's text is handed to
# expr: the text is matched against DICOM's syntax, then converted by scan,
# whose %d and %g read decimal digits only.

# One value: {ok number} or {bad reason}. type is ds (a double) or is (an
# integer of 32 bits).
proc ::dicom::Decimal {word type} {
    variable maxDecimal
    set word [string trim $word " \0"]
    if {$type eq "is"} {
        if {![regexp {^[+-]?[0-9]+$} $word]} {
            return {bad "is no whole number"}
        }
        # More than ten digits after the leading zeros is out of range, and
        # would not fit scan's 64 bits either.
        if {[string length [string trimleft [string trimleft $word +-] 0]] > 10
                || [set value [::scan $word %lld]] < -2147483648 || $value > 2147483647} {
            return {bad "is beyond the 32-bit range of an integer string"}
        }
        return [list ok $value]
    }
    if {![regexp {^[+-]?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][+-]?[0-9]+)?$} $word]} {
        return {bad "is no decimal number"}
    }
    set value [::scan $word %g]
    # An exponent beyond a double's range gives Inf.
    if {abs($value) > $maxDecimal} {
        return {bad "is out of range"}
    }
    return [list ok $value]
}

# All values of a decimal element, or a refusal naming the element.
proc ::dicom::Decimals {path key text type} {
    variable names
    set numbers {}
    foreach word [split [string trim $text " \0"] \\] {
        lassign [Decimal $word $type] status value
        if {$status ne "ok"} {
            Fail VALUE $path "[dict get $names $key] \"[string trim $text " \0"]\" $value" $key
        }
        lappend numbers $value
    }
    return $numbers
}
