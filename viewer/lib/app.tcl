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
    # The run:
    #  gui     1 in the interactive window, 0 when rendering --png
    #  png     the --png output path, {} for none
    #  size    {w h} from -size, {} for the default
    #  pending {document options reset}: a document being opened whose
    #          first slice is decoded beside the event loop, {} for none;
    #          the document shown stays until it is ready
    #  scanning {path options reset}: an opening whose folder is read
    #          beside the event loop first (the job "opening"), {} for none
    #  sizeLater 1 while the window has the size of no picture, because the
    #          command line's file was still being opened when it was made
    # gui, png and size are written by main only, pending and scanning by
    # beginOpen and what ends the opening (pendingLoaded, scanned,
    # dropPending), sizeLater by main and afterOpen.
    variable app
    array set app {gui 0 png {} size {} pending {} scanning {} sizeLater 0}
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
    bind . <<SliceChanged>> {
        ::view::renderer sliceChanged
        ::view::tagsChanged
    }
    bind . <<Drawn>> ::view::drawn
    bind . <<WorkChanged>> {::view::renderer changed}
    bind . <<CineChanged>> {::view::renderer changed}
    # A document's work beside the event loop (decoding) shows in the
    # status line; a slice that could not be decoded is said so.
    bind . <<DocumentBusy>> ::view::statusShown
    bind . <<DecodeFailed>> {::view::fail %d}
    set opened {}
    set failed {}
    if {[dict get $options file] ne ""} {
        if {[catch {beginOpen [dict get $options file] $options 0} message]} {
            set failed $message
        } else {
            set opened $message
        }
    }
    if {$app(pending) ne ""} {
        set new [lindex $app(pending) 0]
        view resize {*}[initialSize [$new get width] [$new get height]]
    } else {
        view resize {*}[initialSize]
        set app(sizeLater) [expr {$app(scanning) ne ""}]
    }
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
    if {[lindex $opened 0] eq "done"} {
        afterOpen 0 [lindex $opened 1]
    }
}

# Opens path with the options of the command line (a dict from parseArgs)
# and makes it the document shown, waiting for any decoding; returns the
# warnings for the user. On any error the document shown so far stays, and
# what the attempt made is gone.
proc ::view::openDocument {path options} {
    set new [newDocument $path $options]
    if {[catch {$new load} message errorOptions]} {
        $new destroy
        openError $path $message $errorOptions
    }
    set warnings [showDocument $new $options]
    # Without a window there is no series list to choose from.
    if {[doc get choice] ne ""} {
        set warnings [linsert $warnings 0 [doc get choice]]
    }
    return $warnings
}

# Starts opening path in the window; returns "pending" while its folder is
# read or its first slice decoded beside the event loop (scanned and
# pendingLoaded go on with the opening), else {done warnings} once it is
# shown. An opening under way is dropped first. reset: whether the view
# starts afresh (not for the command line's file, whose view the options
# give).
proc ::view::beginOpen {path options reset} {
    variable app
    dropPending
    # A folder to read first is read in slices after idle: a study of
    # thousands of files keeps the window answering, its progress shown.
    if {$app(gui) && ![dict exists $options scanned]} {
        set scan [scanFor $path $options]
        if {$scan ne ""} {
            lassign $scan dir recursive
            set app(scanning) [list $path $options $reset]
            work start opening "reading [printable [file tail [file normalize $dir]]]" \
                [list ::view::scanBeside $dir $recursive] ::view::scanned
            return pending
        }
    }
    set new [newDocument $path $options]
    if {[catch {$new load -command [list ::view::pendingLoaded $new]} loaded errorOptions]} {
        $new destroy
        openError $path $loaded $errorOptions
    }
    if {!$loaded} {
        set app(pending) [list $new $options $reset]
        statusShown
        return pending
    }
    list done [showDocument $new $options]
}

# The scan of an opening as a job: an error comes back as its result, so
# that the opening ends with its message.
proc ::view::scanBeside {dir recursive} {
    if {[catch {dicom::scan $dir -recursive $recursive -progress ::view::breathe} index errorOptions]} {
        return [list error $index $errorOptions]
    }
    list index $index
}

# The end of an opening's scan: the opening goes on with the index made.
proc ::view::scanned {result} {
    variable app
    lassign $app(scanning) path options reset
    set app(scanning) {}
    lassign $result kind value errorOptions
    if {$kind eq "error"} {
        catch {openError $path $value $errorOptions} message
        fail $message
        return
    }
    dict set options scanned $value
    openWith $path $options $reset
}

# The end of an opening that waited for its first slice: "ready" or
# "error message".
proc ::view::pendingLoaded {new event {message {}}} {
    variable app
    if {[lindex $app(pending) 0] ne $new} {
        return
    }
    lassign $app(pending) - options reset
    set app(pending) {}
    if {$event eq "error"} {
        $new destroy
        statusShown
        fail $message
        return
    }
    if {[catch {showDocument $new $options} warnings]} {
        statusShown
        fail $warnings
        return
    }
    afterOpen $reset $warnings
}

# The status line again, once the window has one.
proc ::view::statusShown {} {
    if {[winfo exists .status]} {
        status
    }
}

# Stops an opening that is still decoding: its gdcmconv ends and its files
# go.
proc ::view::dropPending {} {
    variable app
    if {$app(scanning) ne ""} {
        set app(scanning) {}
        work cancel opening
    }
    if {$app(pending) ne ""} {
        set new [lindex $app(pending) 0]
        set app(pending) {}
        catch {$new destroy}
    }
}

# A new Document for path, checked against the memory left before any of
# its slices is read; raises what refuses it.
proc ::view::newDocument {path options} {
    if {$path eq ""} {
        error "no file to show"
    }
    set settings [dict create]
    foreach key {width height pformat slices slice series single index scanned} {
        if {[dict exists $options $key]} {
            dict set settings $key [dict get $options $key]
        }
    }
    if {[catch {Document new $path $settings} new errorOptions]} {
        openError $path $new $errorOptions
    }
    # Before any slice is read: will its photos fit in memory?
    if {[catch {
        set w [$new get width]
        set h [$new get height]
        if {[view get dw] > 0} {
            set size [list [view get dw] [view get dh]]
        } else {
            set size [initialSize $w $h]
        }
        checkMemory $w $h {*}$size
    } message errorOptions]} {
        $new destroy
        openError $path $message $errorOptions
    }
    return $new
}

# Makes the loaded document new the one shown, in place of the old; returns
# its warnings. On an error new is gone and the old one stays.
proc ::view::showDocument {new options} {
    try {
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
        openError [$new get path] $message $errorOptions
    }
    set warnings [concat [dict get $options warnings] [$new warnings]]
    doc destroy
    rename $new ::view::doc
    # Whatever showed the old document is for the new one to replace.
    renderer sliceChanged
    view setPicture [doc get width] [doc get height] [doc windowStep]
    # An RGB picture keeps the window it had: the window does nothing to it.
    if {$window ne ""} {
        if {[dict get $options windowSet]} {
            set note [narrowWindowWarning "-ww [number [lindex $window 1]]" [lindex $window 1]]
            if {$note ne ""} {
                lappend warnings $note
            }
        }
        view setInitialWindow {*}$window
    }
    interaction clear
    return $warnings
}

# What the window does once a document is shown: the view afresh when
# reset, the warnings, the panels that follow the document, and the series
# list (which says what the warning of the choice would) when the folder
# held several series and none was asked for.
proc ::view::afterOpen {reset warnings} {
    variable app
    .c delete hint
    if {$app(sizeLater)} {
        set app(sizeLater) 0
        lassign [initialSize] w h
        .c configure -width $w -height $h
    }
    if {$reset} {
        view reset
    }
    foreach warning $warnings {
        warn $warning
    }
    tagsChanged
    seriesChanged
    if {[doc get choice] ne ""} {
        seriesWindow
    }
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
    if {[catch {parseArgs $args} options]} {
        fail $options
        return
    }
    openWith $path $options
}

# Shows series n (from 0) of the folder index that the document shown
# came with, without reading the folder again.
proc ::view::openSeries {n} {
    set index [doc get index]
    if {$index eq ""} {
        return
    }
    set options [parseArgs [list -series [expr {$n + 1}]]]
    dict set options index $index
    openWith [dict get $index folder] $options
}

# Opens path with the options from the window: a failure is told and leaves
# the picture shown; a scan or decode under way finishes the open later.
proc ::view::openWith {path options {reset 1}} {
    if {[catch {beginOpen $path $options $reset} opened]} {
        fail $opened
        return
    }
    if {$opened ne "pending"} {
        afterOpen $reset [lindex $opened 1]
    }
}

# Steps through the slices of a volume.
proc ::view::stepSlice {delta} {
    if {[catch {doc stepSlice $delta} message]} {
        fail $message
    }
}

# Black and white swapped, or back.
proc ::view::toggleInvert {} {
    if {![doc isOpen]} {
        return
    }
    if {[catch {doc setInvert [expr {![doc get invert]}]} message]} {
        fail $message
    }
}

# What the status line adds about the documents: notes on the slice shown
# (frames that differ, inverted) and work beside the event loop (decoding,
# for the document shown or one being opened).
proc ::view::statusNotes {} {
    variable app
    set notes {}
    if {[doc isOpen]} {
        lappend notes {*}[doc notes]
        set busy [doc busy]
        if {$busy ne ""} {
            lappend notes $busy
        }
    }
    if {$app(pending) ne ""} {
        set new [lindex $app(pending) 0]
        lappend notes "opening [printable [file tail [$new get path]]]: [$new busy]"
    }
    return $notes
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

# Every way out goes through here, so that no temporary file stays behind
# and no gdcmconv runs on.
proc ::view::quit {{status 0}} {
    dropPending
    if {[info commands ::view::doc] ne ""} {
        catch {doc destroy}
    }
    removeTemps
    exit $status
}
