# Modal dialogs: each takes the focus and a grab, waits, and gives both
# back when it closes, so that the keys work again at once.

# A small form: fields is a list of {label value} pairs; returns the entered
# values, or an empty list when cancelled.
proc ::view::form {title fields} {
    variable form
    set w .form
    destroy $w
    toplevel $w
    wm title $w $title
    wm transient $w .
    set row 0
    foreach {label value} $fields {
        set form($row) $value
        ttk::label $w.l$row -text $label
        ttk::entry $w.e$row -textvariable ::view::form($row) -width 12
        grid $w.l$row $w.e$row -sticky w -padx 6 -pady 3
        incr row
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
    closeModal $w $w.e0
    return $values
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

# Guesses the size of a raw file from its length: a square 16-bit or RGB
# picture, else the size in use.
proc ::view::guessSize {path} {
    set bytes [file size $path]
    foreach {format bpp} {i16 2 rgb 3} {
        set n [expr {isqrt($bytes / $bpp)}]
        if {$n > 0 && $n * $n * $bpp == $bytes} {
            return [list $n $n $format]
        }
    }
    list [doc get width] [doc get height] [doc get pformat]
}

proc ::view::openDialog {} {
    set path [tk_getOpenFile -parent . -title "Open raw picture or DICOM slice" \
        -filetypes {{{Raw pictures} {.raw .img .bin}} {{DICOM} {.dcm}} {{All files} *}}]
    if {$path eq ""} {
        return
    }
    if {[file isfile $path] && [dicomAvailable] && ![catch {dicom::probe $path} is] && $is} {
        openFile $path
        return
    }
    if {[catch {guessSize $path} guess]} {
        fail $guess
        return
    }
    lassign $guess w h format
    set values [form "Open [printable [file tail $path]]" [list \
        "Width" $w "Height" $h "Format (i16 or rgb)" $format \
        "Window level" [view get level] "Window width" [view get ww]]]
    if {$values eq ""} {
        return
    }
    lassign $values w h format level width
    openFile $path -width $w -height $h -pformat $format -wl $level -ww $width
}

proc ::view::openFolderDialog {} {
    set dir [tk_chooseDirectory -parent . -title "Open a folder of DICOM slices" -mustexist 1]
    if {$dir ne ""} {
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
}

proc ::view::saveDialog {} {
    if {![doc isOpen]} {
        fail "there is no picture to save"
        return
    }
    set path [tk_getSaveFile -parent . -title "Save view as PNG" \
        -defaultextension .png -filetypes {{{PNG images} {.png}}} \
        -initialfile [file rootname [file tail [doc get path]]].png]
    if {$path eq ""} {
        return
    }
    if {[catch {renderer savePng $path} message]} {
        fail $message
    }
}
