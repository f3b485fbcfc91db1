# The small notification by which a part of the viewer's state says that it
# changed, without knowing who draws: each listener is a command prefix,
# called with the object and a word that says what changed.

oo::class create ::view::Notifier {
    variable Listeners

    method listen {command} {
        lappend Listeners $command
    }

    method Changed {what} {
        if {![info exists Listeners]} {
            return
        }
        foreach command $Listeners {
            uplevel #0 [list {*}$command [self] $what]
        }
    }
}
