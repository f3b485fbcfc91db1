# The tags panel: the basic DICOM tags of the slice shown (patient and
# study only as the file holds them, series, modality, thickness and
# spacing, position, window, rescale, transfer syntax), from the document
# (dicom::tags; control characters come escaped). It follows the slice:
# <<SliceChanged>> and each newly shown document fill it again while it is
# open. It writes no state but its own window.

namespace eval ::view {
    # The panel's window.
    variable tagsWindow .tags
}

# Opens the panel, or brings it to the front.
proc ::view::tagsPanel {} {
    variable tagsWindow
    set w $tagsWindow
    if {[winfo exists $w]} {
        raise $w
        focus -force $w.list
        tagsChanged
        return
    }
    toplevel $w
    wm title $w "phomat-view tags"
    ttk::label $w.what -anchor w -padding {6 4}
    ttk::treeview $w.list -columns {tag value} -show headings -height 18 \
        -yscrollcommand [list $w.scroll set] -selectmode browse
    $w.list heading tag -text Tag -anchor w
    $w.list heading value -text Value -anchor w
    $w.list column tag -width 180 -stretch 0
    $w.list column value -width 420
    ttk::scrollbar $w.scroll -orient vertical -command [list $w.list yview]
    ttk::button $w.close -text Close -command [list destroy $w]
    grid $w.what - -sticky ew
    grid $w.list $w.scroll -sticky nsew
    grid $w.close - -pady 6
    grid columnconfigure $w 0 -weight 1
    grid rowconfigure $w 1 -weight 1
    bind $w <Escape> [list destroy $w]
    bind $w <Key-t> [list destroy $w]
    tagsChanged
    # Without a window manager nothing gives a new window the focus; closed,
    # the panel hands it back to the view.
    focus -force $w.list
    bind $w <Destroy> [list apply {{w window} {
        if {$w eq $window} {
            after idle {
                if {[winfo exists .c] && ([focus] eq "" || [string match .tags* [focus]])} {
                    focus -force .c
                }
            }
        }
    }} %W $w]
}

# Fills the panel from the slice shown, when it is open.
proc ::view::tagsChanged {} {
    variable tagsWindow
    set w $tagsWindow
    if {![winfo exists $w]} {
        return
    }
    $w.list delete [$w.list children {}]
    if {![doc isOpen]} {
        $w.what configure -text "no picture open"
        return
    }
    set tags [doc tags]
    if {$tags eq ""} {
        $w.what configure -text "[printable [file tail [doc get path]]] is a raw file: it has no tags"
        return
    }
    $w.what configure -text [printable [doc name]]
    foreach {tag value} $tags {
        $w.list insert {} end -values [list $tag $value]
    }
}
