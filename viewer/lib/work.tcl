# Long work (statistics of a whole slice, the percentile window, a
# histogram) in slices after idle, so that the window keeps handling events.
#
# A job is a script run in a coroutine. The computing procedures call
# ::view::breathe in their loops at points a few milliseconds apart; inside
# a job it yields once the job has had its slice of time, and the job goes
# on when Tk is next idle (after idle, then a timer, so that the drawing
# and the window's events come first). Called outside a job (headless, at
# opening, from a test) breathe does nothing, so the same procedures give
# the same exact results either way.
#
# Only this module writes the jobs; a change (started, progress, ended) is
# announced with the virtual event <<WorkChanged>> on the main window.

namespace eval ::view {
    # Milliseconds a job may run before it lets events in.
    variable workSlice 20
}

# The jobs' coroutines live here.
namespace eval ::view::jobs {}

oo::class create ::view::Worker {
    # State:
    #  jobs   name -> dict of label, valid (a script: the job is dropped when
    #         it gives false before a slice), done (a command prefix given
    #         the result), coroutine, after (the id of the next slice), and
    #         fraction (how far it has got, 0 to 1)
    #  serial a number for each job's coroutine
    #  until  clock milliseconds at which the running slice should yield
    #  slices slices run so far, by all jobs (the tests count them)
    variable W

    constructor {} {
        array set W {jobs {} serial 0 until 0 slices 0}
    }

    method get {key} {
        return $W($key)
    }

    # Starts a job named name, replacing one of that name: a newer request
    # wins over work that is out of date. The body runs in a coroutine; its
    # result is given to the done command, unless valid (a script; {} for
    # none) turns false first.
    method start {name label body done {valid {}}} {
        my cancel $name
        set coroutine ::view::jobs::job[incr W(serial)]
        coroutine $coroutine apply {{body} {
            yield
            uplevel #0 $body
        }} $body
        dict set W(jobs) $name [dict create label $label valid $valid done $done \
            coroutine $coroutine fraction 0 after {}]
        my Schedule $name
        my Changed
    }

    method cancel {name} {
        if {![dict exists $W(jobs) $name]} {
            return
        }
        set job [dict get $W(jobs) $name]
        after cancel [dict get $job after]
        catch {rename [dict get $job coroutine] {}}
        dict unset W(jobs) $name
        my Changed
    }

    method cancelAll {} {
        foreach name [dict keys $W(jobs)] {
            my cancel $name
        }
    }

    method running {name} {
        dict exists $W(jobs) $name
    }

    # What the status line says of the jobs, {} when none runs.
    method progress {} {
        set parts {}
        dict for {name job} $W(jobs) {
            lappend parts [format "%s %d%%" [dict get $job label] \
                [expr {int(100 * [dict get $job fraction])}]]
        }
        join $parts ", "
    }

    # Called by breathe inside a job: whether the slice is used up.
    method due {fraction} {
        set coroutine [info coroutine]
        dict for {name job} $W(jobs) {
            if {[dict get $job coroutine] eq $coroutine && $fraction ne ""} {
                dict set W(jobs) $name fraction $fraction
            }
        }
        expr {[clock milliseconds] >= $W(until)}
    }

    method Schedule {name} {
        set id [after idle [list after 0 [namespace code [list my Slice $name]]]]
        dict set W(jobs) $name after $id
    }

    # Runs one slice of a job.
    method Slice {name} {
        if {![dict exists $W(jobs) $name]} {
            return
        }
        set job [dict get $W(jobs) $name]
        set valid [dict get $job valid]
        if {$valid ne "" && ([catch {uplevel #0 $valid} valid] || !$valid)} {
            my cancel $name
            return
        }
        set coroutine [dict get $job coroutine]
        set W(until) [expr {[clock milliseconds] + $::view::workSlice}]
        incr W(slices)
        if {[catch {$coroutine} result options]} {
            my cancel $name
            return -options $options $result
        }
        if {[info commands $coroutine] ne ""} {
            my Schedule $name
            my Changed
            return
        }
        # Finished: the result goes to its taker, once the job is gone.
        dict unset W(jobs) $name
        my Changed
        uplevel #0 [list {*}[dict get $job done] $result]
    }

    method Changed {} {
        ::view::announce <<WorkChanged>>
    }
}

# A point in a long computation where events may come in; fraction (0 to
# 1, or {}) is how far the job has got. Outside a job it does nothing.
proc ::view::breathe {{fraction {}}} {
    set coroutine [info coroutine]
    if {![string match ::view::jobs::job* $coroutine] || [info commands ::view::work] eq ""} {
        return
    }
    if {[::view::work due $fraction]} {
        yield
    }
}

# A virtual event on the main window, when there is one (the benchmarks
# run without Tk).
proc ::view::announce {name} {
    if {[info commands ::winfo] ne "" && [winfo exists .]} {
        event generate . $name
    }
}
