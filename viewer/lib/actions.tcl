# One table of actions drives the menus, the keys and the help window: each
# action is a virtual event <<View-name>>, bound once on the main window,
# which a menu entry generates and its keys stand for.

namespace eval ::view {
    # Each row: name, menu, label, key sequences, keys as the help and the
    # menus show them, command, and for a check or radio entry the state it
    # shows ({check key} or {radio key value}).
    variable actions {
        Open        File   "Open..."             {<Control-o>}  Ctrl+O  ::view::openDialog {}
        OpenFolder  File   "Open DICOM folder..." {<Control-O>} Ctrl+Shift+O ::view::openFolderDialog {}
        Save        File   "Save PNG..."         {<Control-s>}  Ctrl+S  ::view::saveDialog {}
        Quit        File   "Quit"                {<Control-q>}  Ctrl+Q  ::view::quit {}

        Fit         View   "Fit"                 {<Key-f>}      f       ::view::fit {}
        ZoomIn      View   "Zoom in"             {<Key-plus> <Key-equal> <Key-KP_Add>} "+"
            {::view::zoomCentre $::view::zoomStep} {}
        ZoomOut     View   "Zoom out"            {<Key-minus> <Key-KP_Subtract>} "-"
            {::view::zoomCentre [expr {1.0 / $::view::zoomStep}]} {}
        PanLeft     View   "Move left"           {<Key-Left> <Key-KP_Left>}   Left
            {::view::panBy -$::view::arrowStep 0} {}
        PanRight    View   "Move right"          {<Key-Right> <Key-KP_Right>} Right
            {::view::panBy $::view::arrowStep 0} {}
        PanUp       View   "Move up"             {<Key-Up> <Key-KP_Up>}       Up
            {::view::panBy 0 -$::view::arrowStep} {}
        PanDown     View   "Move down"           {<Key-Down> <Key-KP_Down>}   Down
            {::view::panBy 0 $::view::arrowStep} {}
        RotateCW    View   "Rotate 90\u00b0 clockwise"          {<Key-r>} r {::view::rotate 90} {}
        RotateCCW   View   "Rotate 90\u00b0 counter-clockwise"  {<Key-R>} R {::view::rotate -90} {}
        TurnCW      View   "Rotate 5\u00b0 clockwise"           {<Key-bracketright>} "\]" {::view::rotate 5} {}
        TurnCCW     View   "Rotate 5\u00b0 counter-clockwise"   {<Key-bracketleft>} "\[" {::view::rotate -5} {}
        Angle       View   "Angle..."            {<Key-a>}      a       ::view::angleDialog {}
        MirrorH     View   "Mirror left-right"   {<Key-h>}      h       {::view::mirror h} {check mirrorh}
        MirrorV     View   "Mirror top-bottom"   {<Key-v>}      v       {::view::mirror v} {check mirrorv}
        ResetView   View   "Reset view"          {<Key-Home> <Key-KP_Home>} Home ::view::resetView {}
        NextSlice   View   "Next slice"          {<Key-Next> <Key-KP_Next>} "Page Down"
            {::view::stepSlice 1} {}
        PrevSlice   View   "Previous slice"      {<Key-Prior> <Key-KP_Prior>} "Page Up"
            {::view::stepSlice -1} {}

        Point       Interpolation point          {<Key-1> <Key-KP_1>} 1 {::view::setMethod 1} {radio method 1}
        Linear      Interpolation linear         {<Key-2> <Key-KP_2>} 2 {::view::setMethod 2} {radio method 2}
        CubicA      Interpolation cubic-a        {<Key-3> <Key-KP_3>} 3 {::view::setMethod 3} {radio method 3}
        CubicB      Interpolation cubic-b        {<Key-4> <Key-KP_4>} 4 {::view::setMethod 4} {radio method 4}
        CubicC      Interpolation cubic-c        {<Key-5> <Key-KP_5>} 5 {::view::setMethod 5} {radio method 5}
        AutoMethod  Interpolation "automatic: smooth while shrinking, else point" {<Key-0> <Key-KP_0>} 0
            {::view::setMethod {}} {radio method {}}

        Brain       Window "brain (40 / 80)"     {<Key-F1>}     F1      {::view::setWindow 40 80} {}
        Lung        Window "lung (-600 / 1500)"  {<Key-F2>}     F2      {::view::setWindow -600 1500} {}
        Bone        Window "bone (400 / 1800)"   {<Key-F3>}     F3      {::view::setWindow 400 1800} {}
        Abdomen     Window "abdomen (40 / 400)"  {<Key-F4>}     F4      {::view::setWindow 40 400} {}
        AutoMinMax  Window "Auto: min to max"    {<Key-x>}      x       {::view::autoWindowAction minmax} {}
        AutoPct     Window "Auto: 1st to 99th percentile" {<Key-p>} p   {::view::autoWindowAction percentile} {}
        ResetWindow Window "Initial window"      {<Key-i>}      i       ::view::resetWindow {}
        SetWindow   Window "Level and width..."  {<Key-w>}      w       ::view::windowDialog {}

        PanTool     Measure "Left drag pans"     {<Key-Escape>} Esc     {::view::setTool pan} {radio tool pan}
        Ruler       Measure "Left drag: ruler"   {<Key-m>}      m       {::view::setTool ruler} {radio tool ruler}
        Box         Measure "Left drag: box region" {<Key-b>}   b       {::view::setTool box} {radio tool box}
        Ellipse     Measure "Left drag: ellipse region" {<Key-e>} e     {::view::setTool ellipse} {radio tool ellipse}
        Clear       Measure "Clear measurements" {<Key-c>}      c       ::view::clearMeasurements {}

        Help        Help   "Keys and mouse"      {<Key-question> <Key-F12>} "? / F12" ::view::keysHelp {}
    }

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
        # A check or radio entry sets its variable itself and only redraws.
        switch -exact -- [lindex $state 0] {
            check {
                $m add checkbutton -label $label -accelerator $keys \
                    -variable ::view::V([lindex $state 1]) -command ::view::schedule
            }
            radio {
                $m add radiobutton -label $label -accelerator $keys \
                    -variable ::view::V([lindex $state 1]) -value [lindex $state 2] \
                    -command {::view::schedule; ::view::status}
            }
            default {
                $m add command -label $label -accelerator $keys \
                    -command [list event generate .c <<View-$name>>]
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
