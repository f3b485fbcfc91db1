# dicom/tags.tcl: the basic tags of a slice for a panel. Patient and study
# are shown only as the file holds them: what it leaves out is left out, and
# nothing is made up in its place.

namespace eval ::dicom {
    # Specific character sets with one byte per character (or UTF-8) and the
    # Tcl encoding of each; text in any other is shown as Latin-1, its
    # control characters escaped.
    variable charsets {
        {}           ascii
        {ISO_IR 6}   ascii
        {ISO_IR 100} iso8859-1
        {ISO_IR 101} iso8859-2
        {ISO_IR 109} iso8859-3
        {ISO_IR 110} iso8859-4
        {ISO_IR 144} iso8859-5
        {ISO_IR 127} iso8859-6
        {ISO_IR 126} iso8859-7
        {ISO_IR 138} iso8859-8
        {ISO_IR 148} iso8859-9
        {ISO_IR 203} iso8859-15
        {ISO_IR 166} tis-620
        {ISO_IR 192} utf-8
    }

    # The text tags of the panel in its order: label and key in the slice's
    # text.
    variable textTags {
        {Patient name}      patient
        {Patient ID}        patientId
        {Birth date}        birthDate
        Sex                 sex
        {Study date}        studyDate
        {Study time}        studyTime
        {Study description} studyText
        {Study ID}          studyId
        {Accession number}  accession
    }
}

proc ::dicom::tags {info} {
    variable textTags
    variable syntaxes
    set text [dict get $info text]
    set tags {}
    foreach {label key} $textTags {
        if {[dict exists $text $key]} {
            lappend tags $label [Text $info [dict get $text $key]]
        }
    }
    set number [dict get $info number]
    if {$number ne ""} {
        lappend tags {Series number} $number
    }
    if {[dict exists $text description]} {
        lappend tags {Series description} [Text $info [dict get $text description]]
    }
    if {[dict get $info modality] ne ""} {
        lappend tags Modality [printable [dict get $info modality]]
    }
    if {[dict get $info frames] > 1} {
        lappend tags Frame "[expr {[dict get $info frame] + 1}] of [dict get $info frames]"
    }
    lappend tags Size "[dict get $info columns] x [dict get $info rows]"
    foreach {label key} {{Slice thickness} thickness {Spacing between slices} between} {
        if {[dict get $info $key] ne ""} {
            lappend tags $label "[Shown [dict get $info $key]] mm"
        }
    }
    if {[dict get $info spacing] ne ""} {
        lassign [dict get $info spacing] between columns
        lappend tags {Pixel spacing} "[Shown $between] mm between rows, [Shown $columns] mm between columns"
    }
    if {[dict get $info position] ne ""} {
        lappend tags Position [join [lmap v [dict get $info position] {Shown $v}] " \\ "]
    }
    if {[dict get $info orientation] ne ""} {
        lappend tags Orientation [join [lmap v [dict get $info orientation] {Shown $v}] " \\ "]
    }
    if {[dict get $info center] ne ""} {
        lappend tags Window "center [Shown [dict get $info center]], width [Shown [dict get $info width]]"
    }
    lappend tags Rescale "slope [Shown [dict get $info slope]], intercept [Shown [dict get $info intercept]]"
    set syntax [dict get $info syntax]
    lappend tags {Transfer syntax} [printable [expr {[dict exists $syntaxes $syntax] ?
        "[lindex [dict get $syntaxes $syntax] 0] ($syntax)" : $syntax}]]
    if {[dict exists $text lossy] && [dict get $text lossy] eq "01"} {
        lappend tags {Lossy compression} yes
    }
    return $tags
}

# A number as a person reads it: whole ones without a point.
proc ::dicom::Shown {number} {
    if {$number == round($number) && abs($number) < 1e15} {
        return [expr {round($number)}]
    }
    format %.6g $number
}

# Text as stored, in the file's character set, control characters escaped.
proc ::dicom::Text {info bytes} {
    variable charsets
    # The first of several character sets (code extensions) is that of the
    # text's start; the others switch by escapes, which are kept, escaped.
    set charset [lindex [split [dict get $info charset] \\] 0]
    set encoding iso8859-1
    if {[dict exists $charsets $charset]} {
        set encoding [dict get $charsets $charset]
    }
    if {$encoding ni [encoding names]} {
        set encoding iso8859-1
    }
    printable [encoding convertfrom $encoding $bytes]
}
