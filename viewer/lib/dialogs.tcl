# Modal dialogs: each takes the focus and a grab, waits, and gives both
# back when it closes, so that the keys work again at once.

# A small form: fields is a list of {label value} pairs; returns the entered
# values, or an empty list when cancelled. Options:
#  -info text      a line above the fields
#  -choices list   {label values ...}: a list of choices above the fields,
#                  each filling the fields with its values
#  -check command  called with the values after each change; what it
#                  returns is shown under the fields (a warning, or {})
proc ::view::form {title fields args} {
    variable form
    set options [dict merge {-info {} -choices {} -check {}} $args]
    set w .form
    destroy $w
    toplevel $w
    wm title $w $title
    wm transient $w .
    set row 0
    if {[dict get $options -info] ne ""} {
        ttk::label $w.info -text [dict get $options -info]
        grid $w.info - -sticky w -padx 6 -pady {6 3}
    }
    set choices [dict get $options -choices]
    if {$choices ne ""} {
        set form(choice) [lindex $choices 0]
        ttk::combobox $w.choices -state readonly -width 36 -textvariable ::view::form(choice) \
            -values [lmap {label values} $choices {set label}]
        bind $w.choices <<ComboboxSelected>> [list ::view::formChoose $choices]
        grid $w.choices - -sticky we -padx 6 -pady 3
    }
    foreach {label value} $fields {
        set form($row) $value
        ttk::label $w.l$row -text $label
        ttk::entry $w.e$row -textvariable ::view::form($row) -width 12
        grid $w.l$row $w.e$row -sticky w -padx 6 -pady 3
        incr row
    }
    set form(check) [dict get $options -check]
    set form(fields) $row
    if {$form(check) ne ""} {
        ttk::label $w.warning -foreground firebrick -wraplength 360 -justify left
        grid $w.warning - -sticky w -padx 6 -pady 3
        for {set i 0} {$i < $row} {incr i} {
            trace add variable ::view::form($i) write ::view::formChanged
        }
        formChanged
    }
    set form(done) {}
    ttk::frame $w.buttons
    ttk::button $w.buttons.ok -text OK -command {set ::view::form(done) 1}
    ttk::button $w.buttons.cancel -text Cancel -command {set ::view::form(done) 0}
    pack $w.buttons.ok $w.buttons.cancel -side left -padx 4
    grid $w.buttons - -pady 6
    bind $w <Return> {set ::view::form(done) 1}
    bind $w <KP_Enter> {set ::view::form(done) 1}
    bind $w <Escape> {set ::view::form(done) 0}
    wm protocol $w WM_DELETE_WINDOW {set ::view::form(done) 0}
    # Closed by other means, the form counts as cancelled.
    bind $w.buttons <Destroy> {set ::view::form(done) 0}
    $w.e0 selection range 0 end
    ::tk::SetFocusGrab $w $w.e0
    vwait ::view::form(done)
    set values {}
    if {$form(done) == 1} {
        for {set i 0} {$i < $row} {incr i} {
            lappend values [string trim $form($i)]
        }
    }
    bind $w.buttons <Destroy> {}
    for {set i 0} {$i < $row} {incr i} {
        trace remove variable ::view::form($i) write ::view::formChanged
    }
    closeModal $w $w.e0
    return $values
}

# A choice of the form's list fills its fields.
proc ::view::formChoose {choices} {
    variable form
    set i 0
    foreach value [dict get $choices $form(choice)] {
        set form($i) $value
        incr i
    }
}

# After each change of a field: the form's check says what is wrong.
proc ::view::formChanged {args} {
    variable form
    if {![winfo exists .form.warning]} {
        return
    }
    set values {}
    for {set i 0} {$i < $form(fields)} {incr i} {
        lappend values [string trim $form($i)]
    }
    set form(warning) [{*}$form(check) $values]
    .form.warning configure -text $form(warning)
}

# Gives back the focus and grab that a modal window took. With no window
# manager Tk may have no focus left to give back; the view then takes it,
# or no key would work until the pointer crossed the window again.
proc ::view::closeModal {w focus} {
    ::tk::RestoreFocusGrab $w $focus
    if {[winfo exists .c] && [focus] eq ""} {
        focus -force .c
    }
}

namespace eval ::view {
    # The folder of the last file opened or saved in a dialog, for this
    # session; {} before one.
    variable lastFolder {}

    # Sides of square pictures that the Open dialog proposes when the
    # file's bytes divide evenly into slices of them.
    variable commonSides {64 128 256 320 384 512 640 768 1024 1536 2048 3072 4096}
}

# The folder the dialogs start in: the last one used, while it is there.
proc ::view::dialogFolder {} {
    variable lastFolder
    expr {$lastFolder ne "" && [file isdirectory $lastFolder] ? [list -initialdir $lastFolder] : {}}
}

proc ::view::rememberFolder {path} {
    variable lastFolder
    set lastFolder [file dirname [file normalize $path]]
}

# Sizes and formats for a raw file of the given bytes whose slices divide
# it exactly: {w h pformat slices} each, the likeliest first (square
# pictures: one slice of the whole file, then the common sides, then the
# size in use).
proc ::view::sizeProposals {bytes} {
    variable commonSides
    set proposals {}
    set seen {}
    foreach {pformat bpp} {i16 2 rgb 3} {
        set sides [list [expr {isqrt($bytes / $bpp)}]]
        lappend sides {*}$commonSides
        foreach n $sides {
            set slice [expr {$n * $n * $bpp}]
            if {$n > 0 && $bytes % $slice == 0 && [list $n $n $pformat] ni $seen} {
                lappend seen [list $n $n $pformat]
                lappend proposals [list $n $n $pformat [expr {$bytes / $slice}]]
            }
        }
    }
    if {[doc isOpen]} {
        set size [list [doc get width] [doc get height] [doc get pformat]]
        set slice [expr {wide([lindex $size 0]) * [lindex $size 1] * [sampleBytes [lindex $size 2]]}]
        if {$bytes % $slice == 0 && $size ni $seen} {
            lappend proposals [list {*}$size [expr {$bytes / $slice}]]
        }
    }
    lsort -integer -index 3 $proposals
}

# What the Open dialog says of a size for a file of the given bytes: {}
# when the file holds whole slices of it, else how many bytes are left
# over or missing.
proc ::view::sizeWarning {bytes values} {
    lassign $values w h pformat
    if {[integerIn $w 1 2147483647] eq "" || [integerIn $h 1 2147483647] eq ""} {
        return "the width and the height are whole numbers from 1"
    }
    if {$pformat ni {i16 rgb}} {
        return "the format is i16 or rgb"
    }
    set w [integerIn $w 1 2147483647]
    set h [integerIn $h 1 2147483647]
    set slice [expr {wide($w) * $h * [sampleBytes $pformat]}]
    if {$bytes < $slice} {
        return "$w x $h $pformat needs $slice bytes: the file is [expr {$slice - $bytes}] bytes short"
    }
    set rest [expr {$bytes % $slice}]
    if {$rest != 0} {
        return "[expr {$bytes / $slice}] slice(s) of $w x $h $pformat leave $rest bytes over,\
            which are not shown"
    }
    return {}
}

proc ::view::openDialog {} {
    set path [tk_getOpenFile -parent . -title "Open raw picture or DICOM slice" {*}[dialogFolder] \
        -filetypes {{{Raw pictures} {.raw .img .bin}} {{DICOM} {.dcm}} {{All files} *}}]
    if {$path eq ""} {
        return
    }
    rememberFolder $path
    if {[file isfile $path] && [dicomAvailable] && ![catch {dicom::probe $path} is] && $is} {
        openFile $path
        return
    }
    if {[catch {file size $path} bytes]} {
        fail "couldn't open [quoted $path]: [lindex [split $bytes :] end]"
        return
    }
    set proposals [sizeProposals $bytes]
    if {$proposals ne ""} {
        lassign [lindex $proposals 0] w h format
    } else {
        set w [doc get width]
        set h [doc get height]
        set format [doc get pformat]
    }
    set choices {}
    foreach proposal $proposals {
        lassign $proposal pw ph pformat slices
        lappend choices "$pw x $ph $pformat, [expr {$slices == 1 ? "1 slice" : "$slices slices"}]" \
            [list $pw $ph $pformat [view get level] [view get ww]]
    }
    set info "[printable [file tail $path]]: $bytes bytes"
    if {$proposals eq ""} {
        append info "; no size to propose divides them"
    }
    set values [form "Open [printable [file tail $path]]" [list \
        "Width" $w "Height" $h "Format (i16 or rgb)" $format \
        "Window level" [view get level] "Window width" [view get ww]] \
        -info $info -choices $choices -check [list ::view::sizeWarning $bytes]]
    if {$values eq ""} {
        return
    }
    lassign $values w h format level width
    openFile $path -width $w -height $h -pformat $format -wl $level -ww $width
}

proc ::view::openFolderDialog {} {
    set dir [tk_chooseDirectory -parent . -title "Open a folder of DICOM slices" -mustexist 1 \
        {*}[dialogFolder]]
    if {$dir ne ""} {
        variable lastFolder [file normalize $dir]
        openFile $dir
    }
}

# A number typed into a field, read as the command line reads it.
proc ::view::fieldValue {what value} {
    variable numberLimit
    set number [decimal $value]
    if {$number eq ""} {
        error "$what must be a finite number, not \"[printable $value]\""
    }
    if {abs($number) > $numberLimit} {
        error "$what must be a number from -$numberLimit to $numberLimit,\
            not \"[printable $value]\""
    }
    return $number
}

proc ::view::angleDialog {} {
    set values [form "Angle" [list "Angle in degrees (clockwise)" [view get angle]]]
    if {$values eq ""} {
        return
    }
    if {[catch {fieldValue "the angle" [lindex $values 0]} angle]} {
        fail $angle
        return
    }
    view setAngle $angle
}

proc ::view::windowDialog {} {
    set values [form "Window" [list "Level" [view get level] "Width" [view get ww]]]
    if {$values eq ""} {
        return
    }
    lassign $values level width
    if {[catch {
        set level [fieldValue "the level" $level]
        set width [fieldValue "the width" $width]
    } message]} {
        fail $message
        return
    }
    view setWindow $level $width
    set note [narrowWindowWarning "the width [number $width]" $width]
    if {$note ne ""} {
        warn $note
    }
}

proc ::view::cineDialog {} {
    set values [form "Cine" [list "Slices a second" [number [cine get rate]]]]
    if {$values eq ""} {
        return
    }
    set rate [decimal [lindex $values 0]]
    if {$rate eq "" || $rate < 0.1 || $rate > 100} {
        fail "the cine rate must be a number of slices a second from 0.1 to 100,\
            not \"[printable [lindex $values 0]]\""
        return
    }
    cine setRate $rate
}

# Saves what the window shows (view: the picture with the measurements and
# the plots) or the picture alone (picture) as PNG.
proc ::view::saveDialog {{what view}} {
    if {![doc isOpen]} {
        fail "there is no picture to save"
        return
    }
    set title [expr {$what eq "view" ? "Save view as PNG" : "Save picture alone as PNG"}]
    set path [tk_getSaveFile -parent . -title $title {*}[dialogFolder] \
        -defaultextension .png -filetypes {{{PNG images} {.png}}} \
        -initialfile [file rootname [file tail [doc get path]]].png]
    if {$path eq ""} {
        return
    }
    rememberFolder $path
    if {[catch {
        if {$what eq "view"} {
            saveScreen $path
        } else {
            renderer savePng $path
        }
    } message]} {
        fail $message
    }
}

# ---------------------------------------------------------------- message boxes

namespace eval ::view {
    # 1 while a message box is up.
    variable boxOpen 0
}

# tk_messageBox that takes the keyboard even without a window manager (at
# startup nothing else gives the new window the focus, and Return or
# Escape would go nowhere).
proc ::view::messageBox {args} {
    variable boxOpen 1
    after idle [list ::view::focusMessageBox 100]
    try {
        tk_messageBox {*}$args
    } finally {
        set boxOpen 0
    }
}

# Once Tk's message box holds the grab, its default button (the one Tk
# marks -default active) takes the focus by force, so that Return presses
# it; tries again a little later while the box is still being made.
proc ::view::focusMessageBox {tries} {
    variable boxOpen
    if {!$boxOpen || $tries <= 0} {
        return
    }
    set box .__tk__messagebox
    if {[winfo exists $box] && [winfo ismapped $box] && [grab current] eq $box} {
        set target $box
        foreach button [winfo children $box] {
            if {[winfo class $button] in {Button TButton} && [$button cget -default] eq "active"} {
                set target $button
            }
        }
        focus -force $target
        return
    }
    after 10 [list ::view::focusMessageBox [expr {$tries - 1}]]
}

# What the user hears of a window narrower than one stored value of the
# picture, which raw2image cannot draw: the window is taken that wide.
# Empty when the width is wide enough.
proc ::view::narrowWindowWarning {what width} {
    set step [view get wstep]
    if {$width >= $step} {
        return {}
    }
    return "$what is below [number $step], one stored value: the window is [number $step] wide"
}
