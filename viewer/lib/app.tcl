# The application: it makes the owners of the viewer's state, wires their
# notifications, opens what the command line or a dialog names, and holds
# the ways out and the messages to the user.
#
# The state and its owners (doc/design.md has the table); each announces
# its changes with a virtual event on the main window, which main binds:
#  ::view::doc          the Document (picture.tcl): file, samples, slices;
#                       <<SliceChanged>>
#  ::view::view         the View (view.tcl): geometry and window;
#                       <<ViewChanged>>
#  ::view::renderer     the Renderer (render.tcl): photos and their keys;
#                       <<Drawn>>
#  ::view::interaction  the Interaction (interaction.tcl): drags, tool,
#                       pointer, measurements; <<InteractionChanged>>
#  ::view::app          this module's own, below

namespace eval ::view {
    # The run, written by main only:
    #  gui   1 in the interactive window, 0 when rendering --png
    #  png   the --png output path, {} for none
    #  size  {w h} from -size, {} for the default
    variable app
    array set app {gui 0 png {} size {}}
}

proc ::view::main {argv} {
    variable app
    if {[catch {parseArgs $argv} options]} {
        fail $options
        return
    }
    if {[dict get $options help]} {
        puts [usage]
        quit 0
    }
    set app(gui) [expr {[dict get $options png] eq ""}]
    set app(png) [dict get $options png]
    set app(size) [dict get $options size]
    if {![info exists ::tk_version]} {
        if {![info exists ::env(DISPLAY)] || $::env(DISPLAY) eq ""} {
            set app(gui) 0
            fail "no X display (DISPLAY is not set); for --png run it under\
                Xvfb, for example: xvfb-run -a phomat-view --png out.png ..."
        }
        # Tk would read the viewer's own options from argv.
        set ::argv {}
        set ::argc 0
        if {[catch {package require Tk} message]} {
            set app(gui) 0
            fail "cannot start Tk: $message"
        }
    }
    if {[catch {findPackage} message]} {
        set app(gui) 0
        fail "cannot load the phomat package: $message\n(build it with\
            cmake, or set TCLLIBPATH to the directory that holds phomat0.1)"
    }
    View create ::view::view
    Renderer create ::view::renderer
    Interaction create ::view::interaction
    Worker create ::view::work
    Cine create ::view::cine
    Document create ::view::doc {} {}
    view setup $options
    if {!$app(gui)} {
        wm withdraw .
        if {[catch {
            set warnings [openDocument [dict get $options file] $options]
            view resize {*}[initialSize]
            firstDrawing
            renderer savePng $app(png)
        } message]} {
            fail $message
        }
        foreach warning $warnings {
            warn $warning
        }
        quit 0
    }
    # Background errors get a message box, never Tk's stack trace dialog.
    interp bgerror {} [list apply {{message options} {::view::fail $message}}]
    # The owners announce their changes; the renderer draws at idle, then
    # the window follows.
    bind . <<ViewChanged>> {::view::renderer changed}
    bind . <<InteractionChanged>> {::view::renderer changed}
    bind . <<SliceChanged>> {::view::renderer sliceChanged}
    bind . <<Drawn>> ::view::drawn
    bind . <<WorkChanged>> {::view::renderer changed}
    bind . <<CineChanged>> {::view::renderer changed}
    set warnings {}
    set failed {}
    if {[dict get $options file] ne ""} {
        if {[catch {openDocument [dict get $options file] $options} message]} {
            set failed $message
        } else {
            set warnings $message
        }
    }
    view resize {*}[initialSize]
    if {$failed eq "" && [catch firstDrawing message]} {
        set failed $message
    }
    buildWindow
    if {![doc isOpen]} {
        .c create text 20 20 -anchor nw -fill gray70 -tags hint \
            -text "File > Open... (Ctrl+O) to show a raw picture or a DICOM slice"
    }
    renderer schedule
    status
    if {$failed ne ""} {
        fail $failed
    }
    foreach warning $warnings {
        warn $warning
    }
}

# Opens path with the options of the command line (a dict from parseArgs)
# and makes it the document shown; returns the warnings for the user. On
# any error the document shown so far stays, and what the attempt made is
# gone.
proc ::view::openDocument {path options} {
    if {$path eq ""} {
        error "no file to show"
    }
    set settings [dict create]
    foreach key {width height pformat slices slice} {
        dict set settings $key [dict get $options $key]
    }
    if {[catch {Document new $path $settings} new errorOptions]} {
        openError $path $new $errorOptions
    }
    try {
        # Before any slice is read: will its photos fit in memory?
        set w [$new get width]
        set h [$new get height]
        if {[view get dw] > 0} {
            set size [list [view get dw] [view get dh]]
        } else {
            set size [initialSize $w $h]
        }
        checkMemory $w $h {*}$size
        $new load
        if {[dict get $options windowSet]} {
            set window [list [dict get $options level] [dict get $options ww]]
        } else {
            set window [$new initialWindow]
            if {$window eq "" && [$new get kind] eq "raw"} {
                set window {40 400}
            }
        }
    } on error {message errorOptions} {
        $new destroy
        openError $path $message $errorOptions
    }
    set warnings [concat [dict get $options warnings] [$new warnings]]
    doc destroy
    rename $new ::view::doc
    # Whatever showed the old document is for the new one to replace.
    renderer sliceChanged
    view setPicture $w $h
    # An RGB picture keeps the window it had: the window does nothing to it.
    if {$window ne ""} {
        view setInitialWindow {*}$window
    }
    interaction clear
    return $warnings
}

# Passes on an error of opening path. Every number from a file is checked
# before use; should one still overflow Tcl's arithmetic, the user hears
# which file, in one line, rather than Tcl's words alone.
proc ::view::openError {path message errorOptions} {
    if {[lindex [dict get $errorOptions -errorcode] 0] eq "ARITH"} {
        error "couldn't open [quoted $path]: a number in it is out of range ($message)"
    }
    return -code error -errorcode [dict get $errorOptions -errorcode] $message
}

# Shows another file with the options given (as on the command line); on
# any error the picture shown so far stays.
proc ::view::openFile {path args} {
    if {[catch {
        set options [parseArgs $args]
        set warnings [openDocument $path $options]
    } message]} {
        fail $message
        return
    }
    .c delete hint
    view reset
    foreach warning $warnings {
        warn $warning
    }
}

# Steps through the slices of a volume.
proc ::view::stepSlice {delta} {
    if {[catch {doc stepSlice $delta} message]} {
        fail $message
    }
}

# The auto windows, for gray pictures; the window does nothing to RGB ones.
proc ::view::autoWindow {how} {
    if {![doc isOpen] || [doc get pformat] ne "i16"} {
        return
    }
    startAutoWindow $how
}

# The view starts at the picture's size, shrunk to fit the screen and never
# smaller than the menus and status lines need.
proc ::view::initialSize {{w {}} {h {}}} {
    variable app
    variable minView
    if {$app(size) ne ""} {
        return $app(size)
    }
    if {$w eq ""} {
        set w [doc get width]
        set h [doc get height]
    }
    if {$w < 1 || $h < 1} {
        return $minView
    }
    if {!$app(gui)} {
        return [list $w $h]
    }
    set maxw [expr {[winfo screenwidth .] * 0.85}]
    set maxh [expr {[winfo screenheight .] * 0.8}]
    set k [expr {min(1.0, $maxw / $w, $maxh / $h)}]
    lassign $minView minw minh
    list [expr {max($minw, int($w * $k))}] [expr {max($minh, int($h * $k))}]
}

# ---------------------------------------------------------------- messages

# Reports a failure: on stderr with exit status 1 when rendering headless,
# in a message box otherwise. Never shows a Tcl stack trace, and never a
# control character raw.
proc ::view::fail {message} {
    variable app
    set message [join [lmap line [split $message \n] {printable $line}] \n]
    if {!$app(gui)} {
        puts stderr "phomat-view: $message"
        quit 1
    }
    messageBox -icon error -title "phomat-view" -message $message -parent .
}

# A warning: the picture is shown all the same.
proc ::view::warn {message} {
    variable app
    set message [join [lmap line [split $message \n] {printable $line}] \n]
    if {!$app(gui)} {
        puts stderr "phomat-view: warning: $message"
        return
    }
    messageBox -icon warning -title "phomat-view" -message $message -parent .
}

# Every way out goes through here, so that no temporary file stays behind.
proc ::view::quit {{status 0}} {
    if {[info commands ::view::doc] ne ""} {
        catch {doc destroy}
    }
    removeTemps
    exit $status
}
