# Cine: the slices of a volume shown one after another at a chosen rate,
# from the last back to the first without end, until stopped. Only this
# module writes its state; each step goes through the document's setSlice,
# which announces <<SliceChanged>>, and a start, a stop or a new rate
# announces <<CineChanged>>.
#
# It plays the document it was started on: once another is open (or none),
# the next tick stops it, and until then playing says no.

oo::class create ::view::Cine {
    # State, by key:
    #  rate     slices a second
    #  timer    the after id of the next step, {} while stopped
    #  document the serial of the document it plays
    variable C

    constructor {} {
        array set C [list rate $::view::cineRate timer {} document {}]
    }

    method get {key} {
        return $C($key)
    }

    method playing {} {
        expr {$C(timer) ne "" && [::view::doc isOpen] && [::view::doc get serial] == $C(document)}
    }

    # Starts or stops; a single picture has nothing to play.
    method toggle {} {
        if {[my playing]} {
            my stop
        } elseif {[::view::doc isOpen] && [::view::doc get slices] > 1} {
            set C(document) [::view::doc get serial]
            my Schedule
            my Changed
        }
    }

    method stop {} {
        if {$C(timer) ne ""} {
            after cancel $C(timer)
            set C(timer) {}
            my Changed
        }
    }

    method setRate {rate} {
        set C(rate) $rate
        my Changed
    }

    # The next rate of the table above (1) or below (-1) the one in use;
    # past either end the end.
    method step {direction} {
        set rates $::view::cineRates
        if {$direction > 0} {
            set beyond [lmap r $rates {expr {$r > $C(rate) ? $r : [continue]}}]
            set rate [expr {$beyond eq "" ? [lindex $rates end] : [lindex $beyond 0]}]
        } else {
            set beyond [lmap r $rates {expr {$r < $C(rate) ? $r : [continue]}}]
            set rate [expr {$beyond eq "" ? [lindex $rates 0] : [lindex $beyond end]}]
        }
        my setRate $rate
    }

    method Schedule {} {
        set C(timer) [after [expr {max(1, round(1000.0 / $C(rate)))}] [namespace code {my Tick}]]
    }

    method Tick {} {
        set C(timer) {}
        if {![::view::doc isOpen] || [::view::doc get serial] != $C(document)} {
            my Changed
            return
        }
        set next [expr {([::view::doc get slice] + 1) % [::view::doc get slices]}]
        my Schedule
        ::view::doc setSlice $next
    }

    method Changed {} {
        ::view::announce <<CineChanged>>
    }
}
