# One table of actions drives the menus, the keys and the help window: each
# action is a virtual event <<View-name>>, bound once on the main window,
# which a menu entry generates and its keys stand for.

namespace eval ::view {
    # Each row: name, menu, label, key sequences, keys as the help and the
    # menus show them, command, and for a check or radio entry the state it
    # shows ({check key} or {radio key value}, a key of the menu state that
    # ui.tcl keeps in step with the view, the interaction and the document). The rows of
    # the interpolation methods and of the window presets are made from
    # their tables (constants.tcl). SeriesList, Invert and Tags stand in
    # their menus' places: the series list (series.tcl), the document's
    # inverted grays (picture.tcl) and the tags panel (tags.tcl).
    variable actions {
        Open        File   "Open..."             {<Control-o>}  Ctrl+O  ::view::openDialog {}
        OpenFolder  File   "Open DICOM folder..." {<Control-O>} Ctrl+Shift+O ::view::openFolderDialog {}
        SeriesList  File   "Series list..."      {<Key-S>}      S       ::view::seriesWindow {}
        Save        File   "Save PNG..."         {<Control-s>}  Ctrl+S  ::view::saveDialog {}
        Quit        File   "Quit"                {<Control-q>}  Ctrl+Q  ::view::quit {}

        Fit         View   "Fit"                 {<Key-f>}      f       {::view::view fit} {}
        ZoomIn      View   "Zoom in"             {<Key-plus> <Key-equal> <Key-KP_Add>} "+"
            {::view::view zoomCentre $::view::zoomStep} {}
        ZoomOut     View   "Zoom out"            {<Key-minus> <Key-KP_Subtract>} "-"
            {::view::view zoomCentre [expr {1.0 / $::view::zoomStep}]} {}
        PanLeft     View   "Move left"           {<Key-Left> <Key-KP_Left>}   Left
            {::view::view panBy -$::view::arrowStep 0} {}
        PanRight    View   "Move right"          {<Key-Right> <Key-KP_Right>} Right
            {::view::view panBy $::view::arrowStep 0} {}
        PanUp       View   "Move up"             {<Key-Up> <Key-KP_Up>}       Up
            {::view::view panBy 0 -$::view::arrowStep} {}
        PanDown     View   "Move down"           {<Key-Down> <Key-KP_Down>}   Down
            {::view::view panBy 0 $::view::arrowStep} {}
        RotateCW    View   "Rotate 90\u00b0 clockwise"          {<Key-r>} r {::view::view rotate 90} {}
        RotateCCW   View   "Rotate 90\u00b0 counter-clockwise"  {<Key-R>} R {::view::view rotate -90} {}
        TurnCW      View   "Rotate 5\u00b0 clockwise"           {<Key-bracketright>} "\]" {::view::view rotate 5} {}
        TurnCCW     View   "Rotate 5\u00b0 counter-clockwise"   {<Key-bracketleft>} "\[" {::view::view rotate -5} {}
        Angle       View   "Angle..."            {<Key-a>}      a       ::view::angleDialog {}
        MirrorH     View   "Mirror left-right"   {<Key-h>}      h       {::view::view mirror h} {check mirrorh}
        MirrorV     View   "Mirror top-bottom"   {<Key-v>}      v       {::view::view mirror v} {check mirrorv}
        ResetView   View   "Reset view"          {<Key-Home> <Key-KP_Home>} Home {::view::view reset} {}
        NextSlice   View   "Next slice"          {<Key-Next> <Key-KP_Next>} "Page Down"
            {::view::stepSlice 1} {}
        PrevSlice   View   "Previous slice"      {<Key-Prior> <Key-KP_Prior>} "Page Up"
            {::view::stepSlice -1} {}
        Invert      View   "Invert (black and white swapped)" {<Key-n>} n ::view::toggleInvert {check invert}
        Tags        View   "DICOM tags..."       {<Key-t>}      t       ::view::tagsPanel {}
    }
    set digit 0
    foreach name [methodNames] {
        incr digit
        lappend actions [string totitle $name] Interpolation $name \
            [list <Key-$digit> <Key-KP_$digit>] $digit [list ::view::view setMethod $name] \
            [list radio method $name]
    }
    lappend actions AutoMethod Interpolation "automatic: smooth while shrinking, else point" \
        {<Key-0> <Key-KP_0>} 0 {::view::view setMethod {}} {radio method {}}
    foreach {name label level width key} $presets {
        lappend actions $name Window "$label ($level / $width)" [list <Key-$key>] $key \
            [list ::view::view setWindow $level $width] {}
    }
    lappend actions {*}{
        AutoMinMax  Window "Auto: min to max"    {<Key-x>}      x       {::view::autoWindow minmax} {}
        AutoPct     Window "Auto: 1st to 99th percentile" {<Key-p>} p   {::view::autoWindow percentile} {}
        ResetWindow Window "Initial window"      {<Key-i>}      i       {::view::view resetWindow} {}
        SetWindow   Window "Level and width..."  {<Key-w>}      w       ::view::windowDialog {}

        PanTool     Measure "Left drag pans"     {<Key-Escape>} Esc     {::view::interaction setTool pan} {radio tool pan}
        Ruler       Measure "Left drag: ruler"   {<Key-m>}      m       {::view::interaction setTool ruler} {radio tool ruler}
        Box         Measure "Left drag: box region" {<Key-b>}   b       {::view::interaction setTool box} {radio tool box}
        Ellipse     Measure "Left drag: ellipse region" {<Key-e>} e     {::view::interaction setTool ellipse} {radio tool ellipse}
        Clear       Measure "Clear measurements" {<Key-c>}      c       {::view::interaction clear} {}

        Help        Help   "Keys and mouse"      {<Key-question> <Key-F12>} "? / F12" ::view::keysHelp {}
    }
    unset digit name label level width key

    # The mouse, for the help window; the bindings are in buildWindow.
    variable mouse {
        "right drag"     "level (drag down raises it) and width (drag right widens it)"
        "left drag"      "pan, or measure with the tool chosen in Measure"
        "wheel"          "zoom around the pointer"
        "Ctrl+wheel"     "next / previous slice"
    }
}

# Defines the virtual events, binds them, and fills the menu bar.
proc ::view::bindActions {} {
    variable actions
    foreach {name menu label sequences keys command state} $actions {
        event add <<View-$name>> {*}$sequences
        bind . <<View-$name>> $command
        set m .menu.[string tolower $menu]
        if {![winfo exists $m]} {
            menu $m
            .menu add cascade -label $menu -menu $m -underline 0
        }
        # A check or radio entry shows the menu state, which the refresh
        # keeps in step with the owner's; choosing it runs the action.
        set generate [list event generate .c <<View-$name>>]
        switch -exact -- [lindex $state 0] {
            check {
                $m add checkbutton -label $label -accelerator $keys \
                    -variable ::view::menuState([lindex $state 1]) -command $generate
            }
            radio {
                $m add radiobutton -label $label -accelerator $keys \
                    -variable ::view::menuState([lindex $state 1]) -value [lindex $state 2] \
                    -command $generate
            }
            default {
                $m add command -label $label -accelerator $keys -command $generate
            }
        }
    }
}

proc ::view::keysHelp {} {
    variable actions
    variable mouse
    set w .help
    if {[winfo exists $w]} {
        raise $w
        focus -force $w
        return
    }
    toplevel $w
    wm title $w "phomat-view keys"
    # Two columns, the menus in order, so that the window fits a screen.
    ttk::frame $w.left
    ttk::frame $w.right
    grid $w.left $w.right -sticky nw -padx 4
    set rows [expr {[llength $mouse] / 2 + [llength $actions] / 7}]
    set row 0
    set f $w.left
    ttk::label $f.k$row -text Mouse -font TkHeadingFont
    grid $f.k$row - -sticky w -padx 8 -pady {6 1}
    incr row
    foreach {keys what} $mouse {
        ttk::label $f.k$row -text $keys -font TkFixedFont
        ttk::label $f.d$row -text $what
        grid $f.k$row $f.d$row -sticky w -padx 8 -pady 1
        incr row
    }
    set menu {}
    foreach {name group label sequences keys command state} $actions {
        if {$group ne $menu} {
            set menu $group
            if {$f eq "$w.left" && $row > $rows / 2} {
                set f $w.right
            }
            ttk::label $f.k$row -text $group -font TkHeadingFont
            grid $f.k$row - -sticky w -padx 8 -pady {6 1}
            incr row
        }
        ttk::label $f.k$row -text $keys -font TkFixedFont
        ttk::label $f.d$row -text $label
        grid $f.k$row $f.d$row -sticky w -padx 8 -pady 1
        incr row
    }
    ttk::button $w.close -text Close -command [list destroy $w]
    grid $w.close - -pady 8
    bind $w <Escape> [list destroy $w]
    # Without a window manager nothing gives a new window the focus, and
    # Escape would never reach it. Closed, it hands the focus back to the
    # view unless the user has gone to another window of the viewer.
    focus -force $w
    bind $w <Destroy> {
        if {"%W" eq ".help"} {
            after idle {
                if {[winfo exists .c] && ([focus] eq "" || [string match .help* [focus]])} {
                    focus -force .c
                }
            }
        }
    }
}
