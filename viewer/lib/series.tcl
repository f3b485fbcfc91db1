# The series list: the series of the folder that the document shown came
# from (the folder opened, or the folder of a file opened with its series),
# each with its number in the list, series number, description, modality,
# images and size, the one shown marked. Choosing one (double click, Return
# or Open) opens it as a new document from the same folder index, without
# reading the folder again; File > Series list (S) opens the window again.
# When a folder of several series opened without -series, the window opens
# by itself and says which series was taken. It writes no state but its own
# window.

namespace eval ::view {
    variable seriesWindowPath .series
}

proc ::view::seriesWindow {} {
    variable seriesWindowPath
    set w $seriesWindowPath
    if {[winfo exists $w]} {
        raise $w
        seriesChanged
        focus -force $w.list
        return
    }
    toplevel $w
    wm title $w "phomat-view series"
    ttk::label $w.what -anchor w -padding {6 4} -wraplength 560 -justify left
    ttk::treeview $w.list -columns {n number description modality images size} \
        -show headings -height 10 -selectmode browse -yscrollcommand [list $w.scroll set]
    foreach {column title width anchor} {
        n "" 40 e  number "Series" 60 e  description "Description" 220 w
        modality "Modality" 70 w  images "Images" 60 e  size "Size" 90 w
    } {
        $w.list heading $column -text $title -anchor $anchor
        $w.list column $column -width $width -anchor $anchor -stretch [expr {$column eq "description"}]
    }
    ttk::scrollbar $w.scroll -orient vertical -command [list $w.list yview]
    ttk::frame $w.buttons
    ttk::button $w.buttons.open -text Open -command ::view::seriesChosen
    ttk::button $w.buttons.close -text Close -command [list destroy $w]
    pack $w.buttons.open $w.buttons.close -side left -padx 4
    grid $w.what - -sticky ew
    grid $w.list $w.scroll -sticky nsew
    grid $w.buttons - -pady 6
    grid columnconfigure $w 0 -weight 1
    grid rowconfigure $w 1 -weight 1
    bind $w.list <Double-Button-1> ::view::seriesChosen
    bind $w.list <Return> ::view::seriesChosen
    bind $w.list <KP_Enter> ::view::seriesChosen
    bind $w <Escape> [list destroy $w]
    seriesChanged
    # Without a window manager nothing gives a new window the focus; closed,
    # the window hands it back to the view.
    focus -force $w.list
    bind $w <Destroy> [list apply {{w window} {
        if {$w eq $window} {
            after idle {
                if {[winfo exists .c] && ([focus] eq "" || [string match .series* [focus]])} {
                    focus -force .c
                }
            }
        }
    }} %W $w]
}

# Fills the window from the document shown, when it is open.
proc ::view::seriesChanged {} {
    variable seriesWindowPath
    set w $seriesWindowPath
    if {![winfo exists $w]} {
        return
    }
    $w.list delete [$w.list children {}]
    set index [expr {[doc isOpen] && [doc get kind] eq "dicom" ? [doc get index] : ""}]
    if {$index eq ""} {
        if {![doc isOpen]} {
            set text "no picture open"
        } elseif {[doc get kind] eq "raw"} {
            set text "[printable [file tail [doc get path]]] is a raw file: it has no series"
        } else {
            set text "[printable [file tail [doc get path]]] was opened alone: there is no series list"
        }
        $w.what configure -text $text
        $w.buttons.open state disabled
        return
    }
    $w.buttons.open state !disabled
    set chosen [doc get chosen]
    set series [dict get $index series]
    set text "[printable [dict get $index folder]] holds [llength $series]\
        series; series [expr {$chosen + 1}] is shown."
    if {[doc get choice] ne ""} {
        append text " It has the most images; no series was asked for (-series N)."
    }
    $w.what configure -text $text
    set n 0
    foreach entry $series {
        set size [dict get $entry size]
        $w.list insert {} end -id series$n -values [list [expr {$n + 1}] \
            [dict get $entry number] [dict get $entry description] [dict get $entry modality] \
            [dict get $entry images] [expr {$size eq "" ? "mixed" : [join $size " x "]}]]
        incr n
    }
    $w.list selection set series$chosen
    $w.list focus series$chosen
    $w.list see series$chosen
}

# Opens the series selected, unless it is the one shown.
proc ::view::seriesChosen {} {
    variable seriesWindowPath
    set item [lindex [$seriesWindowPath.list selection] 0]
    if {![regexp {^series([0-9]+)$} $item -> n] || $n == [doc get chosen]} {
        return
    }
    openSeries $n
}
